#include "db/access/odbc_text.h"

#include <cstdint>

#include "platform/utf8.h"

namespace dbaccess {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

WideText ToWide(const std::string& utf8) {
    WideText out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = platform::DecodeCharacter(utf8, i);
        if (cp == platform::kNotACharacter) cp = kReplacement;
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            out += static_cast<SQLWCHAR>(0xD800 + (v >> 10));
            out += static_cast<SQLWCHAR>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<SQLWCHAR>(cp);
        }
    }
    return out;
}

std::string FromWide(const SQLWCHAR* text, std::size_t length) {
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const char32_t unit = static_cast<std::uint16_t>(text[i]);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length) {
            const char32_t low = static_cast<std::uint16_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                platform::AppendCharacter(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        platform::AppendCharacter(out, (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacement : unit);
    }
    return out;
}

}  // namespace dbaccess
