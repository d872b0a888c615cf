#include "platform/text_encoding.h"

#include "platform/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

constexpr std::size_t kBlock = 64;

// Whether the 64 bytes at `p` are ASCII: four SSE2 registers' sign bits at
// once, which every x86-64 has; elsewhere a loop of fixed length, which
// the compiler makes one over vector registers where it can.
bool AsciiBlock(const char* p) {
#if defined(__SSE2__)
    const auto* v = reinterpret_cast<const __m128i*>(p);
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                                     _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
    return _mm_movemask_epi8(any) == 0;
#else
    unsigned char high = 0;
    for (std::size_t i = 0; i < kBlock; ++i) high |= static_cast<unsigned char>(p[i]);
    return high < 0x80;
#endif
}

}  // namespace

// In blocks of 64, so that text that is not ASCII stops it soon.
bool IsAscii(const char* bytes, std::size_t count) {
    std::size_t at = 0;
    for (; count - at >= kBlock; at += kBlock) {
        if (!AsciiBlock(bytes + at)) return false;
    }
    unsigned char high = 0;
    for (; at < count; ++at) high |= static_cast<unsigned char>(bytes[at]);
    return high < 0x80;
}

std::size_t CharacterCount(const std::string& utf8) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < utf8.size(); ++count) DecodeCharacter(utf8, pos);
    return count;
}

}  // namespace platform
