#include "platform/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/text_encoding.h"

namespace platform {

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Whether the eight bytes at `bytes` are ASCII.
bool AsciiWord(const char* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

}  // namespace

char32_t DecodeCharacter(const std::string& text, std::size_t& pos) {
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t character = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        character = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        character = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        character = lead & 0x07;
        smallest = 0x10000;
    } else {
        ++pos;
        return kNotACharacter;
    }
    if (text.size() - pos < length) {
        ++pos;
        return kNotACharacter;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[pos + i]);
        if (!IsContinuation(byte)) {
            ++pos;
            return kNotACharacter;
        }
        character = (character << 6) | (byte & 0x3F);
    }
    if (character < smallest || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) {
        ++pos;
        return kNotACharacter;
    }
    pos += length;
    return character;
}

void AppendCharacter(std::string& text, char32_t character) {
    if (character < 0x80) {
        text += static_cast<char>(character);
    } else if (character < 0x800) {
        text += static_cast<char>(0xC0 | (character >> 6));
        text += static_cast<char>(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        text += static_cast<char>(0xE0 | (character >> 12));
        text += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (character >> 18));
        text += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (character & 0x3F));
    }
}

// Texts are mostly ASCII: it is passed over eight bytes at a time.
bool IsWellFormedUtf8(const std::string& text) {
    // ASCII in blocks of 64; a block that is not is read a word or a
    // character at a time.
    constexpr std::size_t kBlock = 64;
    for (std::size_t pos = 0; pos < text.size();) {
        if (text.size() - pos >= kBlock && IsAscii(text.data() + pos, kBlock)) {
            pos += kBlock;
            continue;
        }
        for (const std::size_t end = std::min(text.size(), pos + kBlock); pos < end;) {
            if (text.size() - pos >= 8 && AsciiWord(text.data() + pos)) {
                pos += 8;
            } else if (DecodeCharacter(text, pos) == kNotACharacter) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace platform
