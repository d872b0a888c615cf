#include "platform/text_encoding.h"

#include "platform/utf8.h"

namespace platform {

// A loop over the bytes that the compiler makes one over vector registers,
// in blocks of 64 so that text that is not ASCII stops it soon.
bool IsAscii(const char* bytes, std::size_t count) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    constexpr std::size_t kBlock = 64;
    std::size_t at = 0;
    for (; count - at >= kBlock; at += kBlock) {
        unsigned char high = 0;
        for (std::size_t i = 0; i < kBlock; ++i) high |= p[at + i];
        if (high >= 0x80) return false;
    }
    unsigned char high = 0;
    for (; at < count; ++at) high |= p[at];
    return high < 0x80;
}

std::size_t CharacterCount(const std::string& utf8) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < utf8.size(); ++count) DecodeCharacter(utf8, pos);
    return count;
}

}  // namespace platform
