#pragma once

#include <string>

#include "common/run_settings.h"

namespace modTalmerin {

// The one line a person at a terminal reads at the end of a run: what was
// done and where its records are. `settings` is null when the command line
// was not taken (unreadable or incomplete); `completed` tells whether this
// run wrote the completion marker; `earlierMarkerStays`, that the marker of
// an earlier run could not be deleted and is still there.
std::string ClosingLine(const RunSettingsRecord* settings, bool completed, bool earlierMarkerStays = false);

}  // namespace modTalmerin
