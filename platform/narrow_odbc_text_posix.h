#pragma once

#include <string>

namespace platform {

// Whether a locale's character type is UTF-8 by the locale's own charset:
// the C and POSIX locales' is ASCII, and an unknown locale has none.
bool LocaleIsUtf8(const std::string& localeName);

}  // namespace platform
