#pragma once

#include <chrono>
#include <string>

namespace modTalmerin {

// The pause before a failed step of the result collection is run again. A
// person at a terminal sees, on one line rewritten every second, what the run
// waits for, the seconds left to the next look and the attempt that look will
// be; the line is erased when the pause ends, before anything else is shown.
// Elsewhere it is one plain pause.
void PauseBeforeRetry(std::chrono::milliseconds pause, const std::string& waitingFor, int nextAttempt);

}  // namespace modTalmerin
