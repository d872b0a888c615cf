#include "standin/text.h"

#include <errno.h>
#include <iconv.h>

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

namespace {

bool Ascii(const std::string& s) {
    for (unsigned char c : s) {
        if (c >= 0x80) return false;
    }
    return true;
}

// Converts with iconv; `stuck` is called where a character cannot be
// converted, to give the replacement and the number of input bytes it
// stands for.
std::string Convert(const char* to, const char* from, const std::string& in,
                    std::string (*stuck)(const std::string& in, size_t at, size_t& skip)) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return in;  // glibc always has both
    std::string out;
    char buf[4096];
    size_t at = 0;
    while (at < in.size()) {
        char* src = const_cast<char*>(in.data() + at);
        size_t left = in.size() - at;
        char* dst = buf;
        size_t room = sizeof buf;
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<size_t>(dst - buf));
        at = in.size() - left;
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            size_t skip = 1;
            out += stuck(in, at, skip);
            at += skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string Utf8ToCp1252(const std::string& utf8) {
    if (Ascii(utf8)) return utf8;
    return Convert("CP1252", "UTF-8", utf8, [](const std::string& in, size_t at, size_t& skip) {
        size_t i = at;
        const char32_t c = platform::DecodeCharacter(in, i);
        // a malformed sequence (a lone surrogate) is one character too
        if (c == platform::kNotACharacter) {
            while (i < in.size() && (static_cast<unsigned char>(in[i]) & 0xC0) == 0x80) ++i;
        }
        skip = i - at;
        if (c >= 0x80 && c <= 0x9F) return std::string(1, static_cast<char>(c));  // the free bytes
        return std::string("?");
    });
}

std::string Cp1252ToUtf8(const std::string& bytes) {
    if (Ascii(bytes)) return bytes;
    return Convert("UTF-8", "CP1252", bytes, [](const std::string& in, size_t at, size_t& skip) {
        skip = 1;
        std::string c;
        platform::AppendCharacter(c, static_cast<unsigned char>(in[at]));
        return c;
    });
}

std::string AsVarchar(const std::string& utf8) { return Ascii(utf8) ? utf8 : Cp1252ToUtf8(Utf8ToCp1252(utf8)); }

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
