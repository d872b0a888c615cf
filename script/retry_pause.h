#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/started_program.h"

namespace modTalmerin {

// What a person at a terminal is told during a pause, for the time left in it.
using PauseStatus = std::function<std::string(std::chrono::milliseconds left)>;

// The pause before a failed step of the result collection is run again. When
// `tool` is given, the pause ends as soon as that program has ended (at once
// when it ended before); the result tells whether it did. A person at a
// terminal sees the status on one line rewritten every second, erased when
// the pause ends, before anything else is shown. Elsewhere it is one plain
// pause, or one wait for the tool's end.
bool PauseBeforeRetry(std::chrono::milliseconds pause, platform::StartedProgram* tool, const PauseStatus& status);

}  // namespace modTalmerin
