#include "platform/clock.h"

#include <thread>

namespace platform {

namespace {

class SystemClockImpl : public Clock {
public:
    TimePoint Now() override { return std::chrono::system_clock::now(); }
    // sleep_for resumes after a signal, so the pause is never cut short.
    void Sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

Clock& SystemClock() {
    static SystemClockImpl clock;
    return clock;
}

}  // namespace platform
