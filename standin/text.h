// Text helpers of the stand-in: UTF-16LE on the wire, UTF-8 inside, and the
// comparison of names the way the server's default collation does it (letter
// case and trailing blanks ignored).
#pragma once

#include <cstdint>
#include <string>

namespace standin {

std::string Utf16leToUtf8(const uint8_t* data, size_t bytes);
std::u16string Utf8ToUtf16(const std::string& text);
size_t Utf16Length(const std::string& text);  // in UTF-16 code units

// Upper-cases the Latin, Greek and Cyrillic letters.
std::string UpperText(const std::string& text);
// The collation's key of a name: upper-cased letters, trailing blanks cut.
std::string NameKey(const std::string& name);
bool SameName(const std::string& a, const std::string& b);
std::string UpperAscii(std::string text);
std::string LowerAscii(std::string text);

}  // namespace standin
