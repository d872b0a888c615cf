#pragma once

#include <optional>
#include <string>

namespace platform {

// The value of the environment variable `name` as text (UTF-8), nothing when
// it is not set. A value that is no text in the system's code page (on
// Windows, one with a lone surrogate) cannot be used as given: it fails.
std::optional<std::string> EnvironmentValue(const std::string& name);

}  // namespace platform
