#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The columns of a terminal that a character fills: 2 for a wide one (most
// of Chinese, Japanese and Korean), 0 for one that joins the character
// before it (a combining accent), 1 otherwise, a character the system knows
// nothing of included. On POSIX as wcwidth(3) of a UTF-8 locale tells it,
// whatever the locale of the run; on Windows, where the program has no
// console, 1 for each.
std::size_t ScreenColumns(char32_t character);

// The columns of a UTF-8 text, each byte that starts no character as one.
std::size_t ScreenColumns(const std::string& utf8);

}  // namespace platform
