/*
 * Examines text by its bytes: an ASCII test eight bytes at a time, and a character count.
 */
#include "platform/text_encoding.h"

#include <cstdint>
#include <cstring>

#include "platform/utf8.h"

namespace platform {

bool IsAscii(const char* bytes, std::size_t count) {
    const char* p = bytes;
    const char* const end = bytes + count;
    std::uint64_t high = 0;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        // Gathers the bits of all words, so one test of each byte's top bit at the end suffices.
        high |= word;
    }
    for (; p < end; ++p) high |= static_cast<unsigned char>(*p);
    return (high & 0x8080808080808080ULL) == 0;
}

std::size_t CharacterCount(const std::string& utf8) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < utf8.size(); ++count) DecodeCharacter(utf8, pos);
    return count;
}

}  // namespace platform
