#include "platform/clock_fake.h"

#include <algorithm>

namespace platform {

// A fixed, ordinary local date, so that runs are repeatable.
FakeClock::FakeClock() : start_(std::chrono::system_clock::from_time_t(1800000000)), now_(start_) {}

void FakeClock::Sleep(std::chrono::milliseconds duration) {
    sleeps_.push_back(duration);
    now_ += duration;
    if (onSleep) onSleep(Elapsed());
}

bool FakeClock::SleepUntilEvent(std::chrono::milliseconds timeout, std::chrono::milliseconds eventAt) {
    const std::chrono::milliseconds untilEvent = std::max(eventAt - Elapsed(), std::chrono::milliseconds(0));
    const bool comes = untilEvent <= timeout;
    Sleep(comes ? untilEvent : timeout);
    return comes;
}

std::chrono::milliseconds FakeClock::Elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - start_);
}

}  // namespace platform
