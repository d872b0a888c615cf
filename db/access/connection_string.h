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
