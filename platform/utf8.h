#pragma once

#include <cstddef>
#include <string>

namespace platform {

// What DecodeCharacter gives for a byte that starts no well-formed character.
inline constexpr char32_t kNotACharacter = 0xFFFFFFFF;

// The character that starts at `pos` of a UTF-8 text; moves `pos` past it.
// A malformed byte (a stray continuation, an overlong form, a surrogate, a
// truncated sequence) gives kNotACharacter and moves on by that one byte, so
// any bytes can be walked through.
char32_t DecodeCharacter(const std::string& text, std::size_t& pos);

// Appends the UTF-8 form of a character (a code point up to U+10FFFF).
void AppendCharacter(std::string& text, char32_t character);

}  // namespace platform
