#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// The system's 8-bit code page: on POSIX the locale's charset, on Windows the
// ANSI code page. A character the code page cannot hold becomes "?".
std::string ToCodePage(const std::string& utf8);
std::string FromCodePage(const std::string& bytes);

// The code page's bytes as UTF-8, or nothing when some of them form no
// character there: for values that are used as they are, never altered.
std::optional<std::string> TextFromCodePage(const std::string& bytes);

// How many of the last bytes begin a character of the code page that they
// do not finish, so that they wait for the bytes that follow them: 0 when
// the bytes, which start at a character's start, end at a whole character
// or at a byte that forms none. A double-byte code page's lead byte in the
// last place is one.
std::size_t UnfinishedCharacterBytes(const std::string& bytes);

// Whether the text goes to the code page and back unchanged, so that a
// program started with it (whose command line is in the code page) is given
// exactly this text.
bool PassesThroughCodePage(const std::string& utf8);

// Whether the bytes are ASCII throughout, and so the same text in every code
// page of the system and in UTF-8.
bool IsAscii(const char* bytes, std::size_t count);

// Length in characters (code points) of a UTF-8 text.
std::size_t CharacterCount(const std::string& utf8);

// Upper-cases (lower-cases) a UTF-8 text character by character, by the
// Unicode case mapping of each character, as the program compares names
// case-free. Bytes that form no character stay as they are.
std::string UpperCase(const std::string& utf8);
std::string LowerCase(const std::string& utf8);

}  // namespace platform
