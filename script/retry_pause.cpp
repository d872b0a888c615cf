#include "script/retry_pause.h"

#include <algorithm>

#include "platform/services.h"

namespace modTalmerin {

namespace {

using namespace std::chrono_literals;

std::string StatusText(const std::string& waitingFor, std::chrono::milliseconds left, int nextAttempt) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(left).count();
    // The counts first: a narrow terminal cuts the end of the line.
    return "Talmerin: next look in " + std::to_string(seconds) + " s (attempt " + std::to_string(nextAttempt) +
           ") for " + waitingFor;
}

}  // namespace

void PauseBeforeRetry(std::chrono::milliseconds pause, const std::string& waitingFor, int nextAttempt) {
    platform::Clock& clock = *platform::Current().clock;
    platform::WaitLine& line = *platform::Current().waitLine;
    if (!line.Visible()) {
        clock.Sleep(pause);
        return;
    }
    for (std::chrono::milliseconds left = pause; left > 0ms;) {
        line.Show(StatusText(waitingFor, left, nextAttempt));
        const std::chrono::milliseconds step = std::min(left, std::chrono::milliseconds(1s));
        clock.Sleep(step);
        left -= step;
    }
    line.Erase();
}

}  // namespace modTalmerin
