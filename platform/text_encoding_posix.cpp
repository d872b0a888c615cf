#include "platform/text_encoding.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/failure.h"
#include "platform/charset_posix.h"
#include "platform/utf8.h"

namespace platform {

namespace {

// The run-time's number for a call the system cannot carry out.
constexpr std::int32_t kInvalidProcedureCall = 5;

// One iconv conversion, closed with the object.
class Converter {
public:
    Converter(const std::string& to, const std::string& from) : handle_(iconv_open(to.c_str(), from.c_str())) {
        if (handle_ == reinterpret_cast<iconv_t>(-1)) {
            throw modTalmerin::Failure(kInvalidProcedureCall, "The system has no conversion from " + from + " to " +
                                                                  to + ": " + std::strerror(errno));
        }
    }
    ~Converter() { iconv_close(handle_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts the whole input. At a byte sequence that cannot be converted,
    // `skip` says how many bytes to pass over; a "?" stands in for them.
    template <typename Skip>
    std::string Convert(const std::string& input, Skip skip) {
        std::string output;
        unfinished_ = 0;
        char buffer[4096];
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        while (inLeft > 0) {
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t result = iconv(handle_, &in, &inLeft, &out, &outLeft);
            const int error = errno;
            output.append(buffer, static_cast<std::size_t>(out - buffer));
            if (result != static_cast<std::size_t>(-1)) break;
            if (error == E2BIG) continue;
            // Only the last character can be unfinished: the rest of the input.
            if (error == EINVAL && unfinished_ == 0) unfinished_ = inLeft;
            const std::size_t skipped = std::min(skip(input, input.size() - inLeft), inLeft);
            output += '?';
            in += skipped;
            inLeft -= skipped;
        }
        // What a stateful charset still owes at the end (a shift back).
        for (;;) {
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t result = iconv(handle_, nullptr, nullptr, &out, &outLeft);
            const int error = errno;
            output.append(buffer, static_cast<std::size_t>(out - buffer));
            if (result != static_cast<std::size_t>(-1) || error != E2BIG) return output;
        }
    }

    // How many bytes at the end of the last input converted began a
    // character that they did not finish.
    std::size_t Unfinished() const { return unfinished_; }

private:
    iconv_t handle_;
    std::size_t unfinished_ = 0;
};

std::size_t CharacterLength(const std::string& utf8, std::size_t pos) {
    std::size_t next = pos;
    DecodeCharacter(utf8, next);
    return next - pos;
}

std::size_t OneByte(const std::string&, std::size_t) { return 1; }

// The locale whose case mapping is Unicode's, not a language's.
locale_t CaseLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return locale;
}

// Without a Unicode locale only the ASCII letters change.
char32_t Upper(char32_t c) {
    const locale_t locale = CaseLocale();
    if (locale == nullptr) return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), locale));
}

char32_t Lower(char32_t c) {
    const locale_t locale = CaseLocale();
    if (locale == nullptr) return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

}  // namespace

// The C and POSIX locales (and with them a system that sets none, such as
// a service) are read as UTF-8, as current systems and run-times do: their
// own charset, ASCII, would make every other character unreadable.
std::string CharsetOfLocale(const std::string& localeName) {
    const locale_t locale = newlocale(LC_CTYPE_MASK, localeName.c_str(), nullptr);
    if (locale == nullptr) return "UTF-8";
    const std::string name = nl_langinfo_l(_NL_LOCALE_NAME(LC_CTYPE), locale);
    std::string charset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return name == "C" || name == "POSIX" ? "UTF-8" : charset;
}

const std::string& FileCharset() {
    static const std::string charset = CharsetOfLocale("");
    return charset;
}

std::string ToCharset(const std::string& utf8, const std::string& charset) {
    return Converter(charset, "UTF-8").Convert(utf8, CharacterLength);
}

std::string FromCharset(const std::string& bytes, const std::string& charset) {
    return Converter("UTF-8", charset).Convert(bytes, OneByte);
}

// ASCII is the same in every charset a locale can have (see FromCodePage),
// and most of what the program writes is ASCII throughout.
std::string ToCodePage(const std::string& utf8) {
    if (IsAscii(utf8.data(), utf8.size())) return utf8;
    return ToCharset(utf8, FileCharset());
}

// Every charset a locale can have holds ASCII as it is, so text without any
// other byte (most files) needs no conversion.
std::string FromCodePage(const std::string& bytes) {
    if (IsAscii(bytes.data(), bytes.size())) return bytes;
    return FromCharset(bytes, FileCharset());
}

std::optional<std::string> TextFromCharset(const std::string& bytes, const std::string& charset) {
    if (IsAscii(bytes.data(), bytes.size())) return bytes;
    // iconv lets UTF-8 beyond U+10FFFF through; the program's own reading
    // takes only well-formed characters.
    if (charset == "UTF-8") {
        for (std::size_t pos = 0; pos < bytes.size();) {
            if (DecodeCharacter(bytes, pos) == kNotACharacter) return std::nullopt;
        }
        return bytes;
    }
    bool unreadable = false;
    std::string text = Converter("UTF-8", charset).Convert(bytes, [&](const std::string&, std::size_t) {
        unreadable = true;
        return std::size_t{1};
    });
    if (unreadable) return std::nullopt;
    return text;
}

std::optional<std::string> TextFromCodePage(const std::string& bytes) { return TextFromCharset(bytes, FileCharset()); }

std::size_t UnfinishedCharacterBytesIn(const std::string& bytes, const std::string& charset) {
    if (IsAscii(bytes.data(), bytes.size())) return 0;
    Converter converter("UTF-8", charset);
    converter.Convert(bytes, OneByte);
    return converter.Unfinished();
}

std::size_t UnfinishedCharacterBytes(const std::string& bytes) {
    return UnfinishedCharacterBytesIn(bytes, FileCharset());
}

bool PassesThroughCodePage(const std::string& utf8) {
    if (!IsWellFormedUtf8(utf8)) return false;
    const std::optional<std::string> back = TextFromCodePage(ToCodePage(utf8));
    return back && *back == utf8;
}

std::string UpperCase(const std::string& utf8) { return MapCharacters(utf8, Upper); }

std::string LowerCase(const std::string& utf8) { return MapCharacters(utf8, Lower); }

}  // namespace platform
