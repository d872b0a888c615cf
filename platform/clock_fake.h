#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "platform/clock.h"

namespace platform {

// Simulated time: Now() stands still until a Sleep moves it on, so minutes of
// waiting run at once.
class FakeClock : public Clock {
public:
    FakeClock();

    TimePoint Now() override { return now_; }
    void Sleep(std::chrono::milliseconds duration) override;

    // A pause that an event at `eventAt` (simulated time since the clock was
    // made) ends early: sleeps until then, or for `timeout` when it comes
    // later. True when the event has come (at once when it came before).
    bool SleepUntilEvent(std::chrono::milliseconds timeout, std::chrono::milliseconds eventAt);

    // Simulated time since the clock was made.
    std::chrono::milliseconds Elapsed() const;
    const std::vector<std::chrono::milliseconds>& Sleeps() const { return sleeps_; }

    // Called after each pause with the elapsed simulated time, so that a test
    // can let things happen "meanwhile" (a file appears after 40 s).
    std::function<void(std::chrono::milliseconds elapsed)> onSleep;

private:
    TimePoint start_;
    TimePoint now_;
    std::vector<std::chrono::milliseconds> sleeps_;
};

}  // namespace platform
