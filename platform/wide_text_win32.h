#pragma once

#include <optional>
#include <string>

// Windows takes and gives text as UTF-16; the program holds UTF-8.

namespace platform {

// A byte that forms no character becomes U+FFFD.
std::wstring Wide(const std::string& utf8);

// A lone surrogate becomes U+FFFD.
std::string Utf8(const std::wstring& wide);

// Nothing when the text holds a lone surrogate, which is no character: for
// values that must be used exactly as given.
std::optional<std::string> Utf8Exactly(const std::wstring& wide);

}  // namespace platform
