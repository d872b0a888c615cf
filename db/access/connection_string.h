#pragma once

#include <string>

namespace modTalmerin {

// The connection string for the local server: driver, network library,
// server, login, password and database, in that order. A value holding a
// semicolon or a brace is enclosed in braces with each closing brace doubled,
// so that no value can add or change an attribute.
std::string BuildConnectionString(const std::string& server, const std::string& database, const std::string& userName,
                                  const std::string& password);

}  // namespace modTalmerin

namespace dbaccess {

// The value of an attribute of a connection string (key compared case-free,
// braces undone); empty when the string has no such attribute.
std::string ConnectionStringValue(const std::string& text, const std::string& key);

}  // namespace dbaccess
