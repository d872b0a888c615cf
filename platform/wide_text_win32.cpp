/*
 * Converts text between UTF-8 and the 16-bit strings of Windows. Wide and Utf8 put kReplacement
 * where the input forms no character; Utf8Exactly first scans for a lone surrogate and calls Utf8
 * only when it finds none, so that no replacement can slip into its result.
 */
#include "platform/wide_text_win32.h"

#include "platform/utf8.h"

namespace platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::wstring Wide(const std::string& utf8) {
    std::wstring wide;
    wide.reserve(utf8.size());
    // The loop has no step of its own: DecodeCharacter has to move pos forward, after a bad byte
    // too, or it would not end.
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t c = DecodeCharacter(utf8, pos);
        if (c == kNotACharacter) c = kReplacement;
        if (c >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600: its upper bits, 0x3D, give 0xD83D, and its low ten
            // bits, 0x200, give 0xDE00.
            c -= 0x10000;
            wide += static_cast<wchar_t>(0xD800 + (c >> 10));
            wide += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(c);
        }
    }
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    std::string utf8;
    utf8.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const wchar_t unit = wide[i];
        // The length is tested before the next unit is read, so a high surrogate at the very end
        // falls to the branch below.
        if (IsHighSurrogate(unit) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
            AppendCharacter(utf8, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                      (static_cast<char32_t>(wide[i + 1]) - 0xDC00));
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendCharacter(utf8, kReplacement);
        } else {
            AppendCharacter(utf8, static_cast<char32_t>(unit));
        }
    }
    return utf8;
}

std::optional<std::string> Utf8Exactly(const std::wstring& wide) {
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (IsHighSurrogate(wide[i]) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
            ++i;
        } else if (IsHighSurrogate(wide[i]) || IsLowSurrogate(wide[i])) {
            return std::nullopt;
        }
    }
    return Utf8(wide);
}

}  // namespace platform
