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

// Whether the text is UTF-8 throughout: every byte part of a well-formed
// character, as DecodeCharacter reads them.
bool IsWellFormedUtf8(const std::string& text);

// Appends the UTF-8 form of a character (a code point up to U+10FFFF).
void AppendCharacter(std::string& text, char32_t character);

// The text with every character replaced by what `map` gives for it; bytes
// that form no character stay as they are.
template <typename Map>
std::string MapCharacters(const std::string& utf8, Map map) {
    std::string mapped;
    mapped.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t start = pos;
        const char32_t character = DecodeCharacter(utf8, pos);
        if (character == kNotACharacter) {
            mapped.append(utf8, start, pos - start);
        } else {
            AppendCharacter(mapped, map(character));
        }
    }
    return mapped;
}

}  // namespace platform
