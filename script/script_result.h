#pragma once

#include "platform/started_program.h"

namespace modTalmerin {

// Waits for the query tool's output file (retrying every 30 seconds for up to
// 5 minutes 10 seconds, or the wait of UnattendedSettings), collects the server messages in it into the output
// log, and writes the completion marker when there are none; otherwise shows
// the error box that points to the output log. When the query tool's end can
// be watched (`tool`), the pause in progress when it ends is cut short, once:
// the output is looked for at once, and the waiting goes on as before.
void CollectScriptResult(platform::StartedProgram* tool = nullptr);

}  // namespace modTalmerin
