#pragma once

#include <chrono>

namespace platform {

// The local clock and the pause of the only thread, one interface so that a
// test can run minutes of waiting in simulated time.
class Clock {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    virtual ~Clock() = default;
    virtual TimePoint Now() = 0;
    virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

// The real local clock and pause.
Clock& SystemClock();

}  // namespace platform
