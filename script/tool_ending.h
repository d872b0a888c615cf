#pragma once

#include <string>

#include "platform/started_program.h"

namespace modTalmerin {

// The query tool that a run started does not outlive the run: ended when
// the run is ended by a signal during the wait for its output, or when the
// wait gives up at its deadline.

// Ends the tool, writes the output-log line that says so (a line that
// cannot be written is left out), erases the status line and ends the run
// as the signal asks.
[[noreturn]] void EndRunOnSignal(platform::StartedProgram& tool, int signal);

// At the deadline: ends the tool when it still runs (null: it has ended, or
// cannot be watched) and gives what the failure report's line adds ("" when
// there was nothing to end).
std::string EndToolAtDeadline(platform::StartedProgram* tool);

}  // namespace modTalmerin
