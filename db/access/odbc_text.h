#pragma once

#include "platform/odbc.h"

#include <string>

namespace dbaccess {

// ODBC's wide characters are UTF-16 code units on every driver manager we
// use; the program's texts are UTF-8.
using WideText = std::basic_string<SQLWCHAR>;

WideText ToWide(const std::string& utf8);
// Appends the UTF-8 form of the UTF-16 text to `out`.
void AppendFromWide(std::string& out, const SQLWCHAR* text, std::size_t length);
std::string FromWide(const SQLWCHAR* text, std::size_t length);
inline std::string FromWide(const WideText& text) { return FromWide(text.data(), text.size()); }

}  // namespace dbaccess
