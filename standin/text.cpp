#include "standin/text.h"

#include "platform/text_encoding.h"
#include "platform/utf8.h"

namespace standin {

namespace {

// Malformed bytes become U+FFFD, as the server reads them.
char32_t NextChar(const std::string& s, size_t& i) {
    const char32_t c = platform::DecodeCharacter(s, i);
    return c == platform::kNotACharacter ? 0xFFFD : c;
}

}  // namespace

std::string Utf16leToUtf8(const uint8_t* data, size_t bytes) {
    std::string out;
    out.reserve(bytes / 2);
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        char32_t c = static_cast<char32_t>(data[i] | (data[i + 1] << 8));
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes) {
            const char32_t low = static_cast<char32_t>(data[i + 2] | (data[i + 3] << 8));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        platform::AppendCharacter(out, c);
    }
    return out;
}

std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char32_t c = NextChar(text, i);
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

size_t Utf16Length(const std::string& text) { return Utf8ToUtf16(text).size(); }

std::string UpperText(const std::string& text) { return platform::UpperCase(text); }

std::string NameKey(const std::string& name) {
    std::string out = UpperText(name);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

bool SameName(const std::string& a, const std::string& b) { return NameKey(a) == NameKey(b); }

std::string UpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return text;
}

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text;
}

}  // namespace standin
