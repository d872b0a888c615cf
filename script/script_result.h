#pragma once

namespace modTalmerin {

// Waits for the query tool's output file (retrying every 30 seconds for up to
// 5 minutes 10 seconds), collects the server messages in it into the output
// log, and writes the completion marker when there are none; otherwise shows
// the error box that points to the output log.
void CollectScriptResult();

}  // namespace modTalmerin
