#include "script/retry_pause.h"

#include <algorithm>

#include "platform/services.h"
#include "script/tool_ending.h"

namespace modTalmerin {

namespace {

using namespace std::chrono_literals;

// One stretch of the pause; true when the tool's end cut it short. A signal
// that ends the run ends the tool first.
bool Wait(std::chrono::milliseconds duration, platform::StartedProgram* tool) {
    if (tool != nullptr) {
        const bool ended = tool->WaitForEnd(duration);
        if (const int signal = tool->EndingSignal(); signal != 0) EndRunOnSignal(*tool, signal);
        return ended;
    }
    platform::Current().clock->Sleep(duration);
    return false;
}

}  // namespace

bool PauseBeforeRetry(std::chrono::milliseconds pause, platform::StartedProgram* tool, const PauseStatus& status) {
    platform::WaitLine& line = *platform::Current().waitLine;
    if (!line.Visible()) return Wait(pause, tool);
    bool ended = false;
    for (std::chrono::milliseconds left = pause; left > 0ms && !ended;) {
        line.Show(status(left));
        // A pause of 2500 ms runs as steps of 1000, 1000 and 500.
        const std::chrono::milliseconds step = std::min(left, std::chrono::milliseconds(1s));
        ended = Wait(step, tool);
        left -= step;
    }
    line.Erase();
    return ended;
}

}  // namespace modTalmerin
