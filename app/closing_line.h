#pragma once

#include <string>

#include "common/run_settings.h"

namespace modTalmerin {

// The one line a person at a terminal reads at the end of a run: what was
// done and where its records are. `settings` is null when the command line
// was not taken (unreadable or incomplete); `completed` tells whether this
// run wrote the completion marker.
std::string ClosingLine(const RunSettingsRecord* settings, bool completed);

}  // namespace modTalmerin
