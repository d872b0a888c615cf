#include <windows.h>

#include <cstdint>

#include "common/failure.h"
#include "platform/code_page_win32.h"
#include "platform/os_error_win32.h"
#include "platform/text_encoding.h"
#include "platform/utf8.h"
#include "platform/wide_text_win32.h"

namespace platform {

namespace {

// The run-time's number for a call the system cannot carry out.
constexpr std::int32_t kInvalidProcedureCall = 5;

[[noreturn]] void FailConversion(const char* what) {
    throw modTalmerin::Failure(kInvalidProcedureCall,
                               std::string("Cannot convert a text ") + what + ": " + OsErrorText(GetLastError()));
}

// UTF-16 of the text with one "?" for a byte that forms no character, and
// for a character beyond the 16-bit range, which no 8-bit code page holds
// (the system would give one "?" for each half of its pair).
std::wstring WideOrQuestionMarks(const std::string& utf8) {
    const bool utf8CodePage = GetACP() == CP_UTF8;
    std::string marked;
    marked.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t start = pos;
        const char32_t character = DecodeCharacter(utf8, pos);
        if (character == kNotACharacter || (character > 0xFFFF && !utf8CodePage)) {
            marked += '?';
        } else {
            marked.append(utf8, start, pos - start);
        }
    }
    return Wide(marked);
}

// The code page's bytes for UTF-16 text; `lost` tells whether a character
// had to become "?". No best fit: a character the code page lacks is not
// written as a look-alike ("O" for an omega) but as "?", and counts as lost.
// The UTF-8 code page takes neither the flag nor a replacement character.
std::string ToAnsi(const std::wstring& wide, BOOL* lost) {
    if (wide.empty()) return {};
    const UINT codePage = GetACP();
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const char* const replacement = utf8 ? nullptr : "?";
    BOOL* const replaced = utf8 ? nullptr : lost;
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, replacement, replaced);
    if (length == 0) FailConversion("to the ANSI code page");
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, flags, wide.data(), size, bytes.data(), length, replacement, replaced);
    return bytes;
}

// One character through the system's case mapping, when that gives one
// character back; the invariant locale, so that no language's rules apply.
template <DWORD kMapping>
char32_t MapCase(char32_t character) {
    std::string one;
    AppendCharacter(one, character);
    const std::wstring wide = Wide(one);
    wchar_t mapped[4] = {};
    const int length = LCMapStringW(LOCALE_INVARIANT, kMapping, wide.data(), static_cast<int>(wide.size()), mapped, 4);
    if (length <= 0) return character;
    const std::string back = Utf8(std::wstring(mapped, static_cast<std::size_t>(length)));
    std::size_t pos = 0;
    const char32_t result = DecodeCharacter(back, pos);
    return pos == back.size() ? result : character;
}

}  // namespace

std::string ToCodePage(const std::string& utf8) {
    if (IsAscii(utf8.data(), utf8.size())) return utf8;
    return ToAnsi(WideOrQuestionMarks(utf8), nullptr);
}

namespace {

// `flags` MB_ERR_INVALID_CHARS: nothing for bytes that form no character.
std::optional<std::string> FromAnsi(const std::string& bytes, DWORD flags) {
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(CP_ACP, flags, bytes.data(), size, nullptr, 0);
    if (length == 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, flags, bytes.data(), size, wide.data(), length);
    return Utf8(wide);
}

}  // namespace

std::string FromCodePage(const std::string& bytes) {
    if (IsAscii(bytes.data(), bytes.size())) return bytes;
    std::optional<std::string> text = FromAnsi(bytes, 0);
    if (!text) FailConversion("from the ANSI code page");
    return *text;
}

std::optional<std::string> TextFromCodePage(const std::string& bytes) {
    if (IsAscii(bytes.data(), bytes.size())) return bytes;
    return FromAnsi(bytes, MB_ERR_INVALID_CHARS);
}

// A double-byte code page's lead byte takes the byte after it; the system's
// other code pages have characters of one byte (UTF-8's pieces end at whole
// characters before they get here).
std::size_t UnfinishedCharacterBytes(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(bytes[at])) == FALSE) continue;
        if (at + 1 == bytes.size()) return 1;
        ++at;
    }
    return 0;
}

std::optional<std::string> ToCodePageExactly(const std::string& utf8) {
    if (IsAscii(utf8.data(), utf8.size())) return utf8;
    const std::wstring wide = Wide(utf8);
    BOOL lost = FALSE;
    std::string bytes = ToAnsi(wide, &lost);
    // The UTF-8 code page reports nothing lost: the round trip tells.
    if (lost != FALSE || Utf8(wide) != utf8 || FromCodePage(bytes) != utf8) return std::nullopt;
    return bytes;
}

bool PassesThroughCodePage(const std::string& utf8) { return ToCodePageExactly(utf8).has_value(); }

std::string UpperCase(const std::string& utf8) { return MapCharacters(utf8, MapCase<LCMAP_UPPERCASE>); }

std::string LowerCase(const std::string& utf8) { return MapCharacters(utf8, MapCase<LCMAP_LOWERCASE>); }

}  // namespace platform
