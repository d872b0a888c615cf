#include "platform/clock_fake.h"

namespace platform {

// A fixed, ordinary local date, so that runs are repeatable.
FakeClock::FakeClock() : start_(std::chrono::system_clock::from_time_t(1800000000)), now_(start_) {}

void FakeClock::Sleep(std::chrono::milliseconds duration) {
    sleeps_.push_back(duration);
    now_ += duration;
    if (onSleep) onSleep(Elapsed());
}

std::chrono::milliseconds FakeClock::Elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - start_);
}

}  // namespace platform
