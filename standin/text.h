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

// The 8-bit text of varchar and char values, in the code page of the
// server's collation, 1252: to it a character it lacks goes as "?", as SQL
// Server converts; from it, the five bytes it leaves free stand for the
// characters U+0081 ... of the same number, as Windows reads them.
std::string Utf8ToCp1252(const std::string& utf8);
std::string Cp1252ToUtf8(const std::string& bytes);
// The text as a varchar value holds it: each character the code page lacks
// replaced by "?".
std::string AsVarchar(const std::string& utf8);

// Upper-cases the Latin, Greek and Cyrillic letters.
std::string UpperText(const std::string& text);
// The collation's key of a name: upper-cased letters, trailing blanks cut.
std::string NameKey(const std::string& name);
bool SameName(const std::string& a, const std::string& b);
std::string UpperAscii(std::string text);
std::string LowerAscii(std::string text);

}  // namespace standin
