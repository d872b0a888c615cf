#pragma once

#include <optional>
#include <string>

#include "common/run_settings.h"

namespace modTalmerin {

// Reads the TALMERIN_* variables of the environment into `settings` (an empty
// variable counts as unset). A value that is not one the variable takes is
// never ignored: the result is then what the refusal says, naming the
// variable, and the run must do nothing more.
std::optional<std::string> ReadUnattendedSettings(UnattendedSettingsRecord& settings);

// The longest wait for the query tool's output that TALMERIN_WAIT_SECONDS
// takes: a day.
inline constexpr long long kLongestWaitSeconds = 86400;

}  // namespace modTalmerin
