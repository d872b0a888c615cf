#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The conversions behind ToCodePage and FromCodePage, for any charset that
// iconv knows, so that tests can name one.

namespace platform {

// The charset of a locale's character type ("" is the one the environment
// sets, as setlocale(LC_CTYPE, "") would take it). The C and POSIX locales,
// and an unknown one, are read as UTF-8.
std::string CharsetOfLocale(const std::string& localeName);

// The charset of this process's files: that of the environment's locale,
// read once.
const std::string& FileCharset();

// UTF-8 to the charset; a character the charset cannot hold, and a byte that
// forms no character, becomes "?".
std::string ToCharset(const std::string& utf8, const std::string& charset);

// The charset to UTF-8; a byte that forms no character becomes "?".
std::string FromCharset(const std::string& bytes, const std::string& charset);

// The charset to UTF-8, or nothing when a byte forms no character there.
std::optional<std::string> TextFromCharset(const std::string& bytes, const std::string& charset);

// UnfinishedCharacterBytes in the charset.
std::size_t UnfinishedCharacterBytesIn(const std::string& bytes, const std::string& charset);

}  // namespace platform
