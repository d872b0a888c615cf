#pragma once

#include <string>

namespace platform {

// The system's 8-bit code page: on POSIX the locale's charset, on Windows the
// ANSI code page. A character the code page cannot hold becomes "?".
std::string ToCodePage(const std::string& utf8);
std::string FromCodePage(const std::string& bytes);

// Length in characters (code points) of a UTF-8 text.
std::size_t CharacterCount(const std::string& utf8);

// Upper-cases a UTF-8 text character by character, as the program compares
// names case-free.
std::string UpperCase(const std::string& utf8);

}  // namespace platform
