/*
 * Converts text between UTF-8 and UTF-16 code units in both directions. What cannot be decoded
 * becomes U+FFFD instead of an error, so a conversion always yields text but may not restore the
 * original. ToWide fills a buffer sized in advance and trims it, while FromWide starts an empty
 * string and lets AppendFromWide do the work.
 */
#include "db/access/odbc_text.h"

#include <cstdint>
#include <cstring>

#include "platform/utf8.h"

namespace dbaccess {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

// Texts are mostly ASCII: runs of it are copied unit for byte, the rest is
// decoded character by character.
WideText ToWide(const std::string& utf8) {
    WideText out(utf8.size(), 0);  // never more units than bytes
    SQLWCHAR* unit = &out[0];
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    for (std::size_t i = 0; i < utf8.size();) {
        // Sixteen bytes at a time while they are ASCII: the compiler widens
        // them with vector instructions.
        constexpr std::size_t kBlock = 16;
        std::uint64_t halves[2];
        // The size test must come first, so that the copy never reads past the end. The mask picks
        // the top bit of each byte, which is clear in ASCII.
        if (utf8.size() - i >= kBlock &&
            (std::memcpy(halves, bytes + i, kBlock), ((halves[0] | halves[1]) & 0x8080808080808080ULL) == 0)) {
            for (std::size_t k = 0; k < kBlock; ++k) unit[k] = bytes[i + k];
            unit += kBlock;
            i += kBlock;
            continue;
        }
        if (bytes[i] < 0x80) {
            *unit++ = bytes[i++];
            continue;
        }
        // The loop relies on this call to move i past the character.
        char32_t cp = platform::DecodeCharacter(utf8, i);
        if (cp == platform::kNotACharacter) cp = kReplacement;
        if (cp >= 0x10000) {
            // U+1F600 gives v = 0xF600, hence the units 0xD83D and 0xDE00.
            const char32_t v = cp - 0x10000;
            *unit++ = static_cast<SQLWCHAR>(0xD800 + (v >> 10));
            *unit++ = static_cast<SQLWCHAR>(0xDC00 + (v & 0x3FF));
        } else {
            *unit++ = static_cast<SQLWCHAR>(cp);
        }
    }
    out.resize(static_cast<std::size_t>(unit - out.data()));
    return out;
}

std::string FromWide(const SQLWCHAR* text, std::size_t length) {
    std::string out;
    AppendFromWide(out, text, length);
    return out;
}

void AppendFromWide(std::string& out, const SQLWCHAR* text, std::size_t length) {
    // One byte per unit is exact for ASCII; other text makes the string grow further.
    out.reserve(out.size() + length);
    for (std::size_t i = 0; i < length; ++i) {
        const char32_t unit = static_cast<std::uint16_t>(text[i]);
        if (unit < 0x80) {
            out += static_cast<char>(unit);
            continue;
        }
        // A high surrogate in the last position has no partner to read and falls through to the
        // replacement.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length) {
            const char32_t low = static_cast<std::uint16_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                platform::AppendCharacter(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A lone surrogate has no valid UTF-8 form. Only that unit is consumed: 0xD83D followed by
        // 0x0041 gives U+FFFD and then A.
        platform::AppendCharacter(out, (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacement : unit);
    }
}

}  // namespace dbaccess
