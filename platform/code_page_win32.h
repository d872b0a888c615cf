#pragma once

#include <optional>
#include <string>

namespace platform {

// The text in the ANSI code page, or nothing when a character of it has no
// place there (or a byte forms no character): for names handed to the
// system, which must reach it exactly or not at all.
std::optional<std::string> ToCodePageExactly(const std::string& utf8);

}  // namespace platform
