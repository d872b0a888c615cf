#include <windows.h>

#include "platform/bound_function_win32.h"
#include "platform/clock.h"

namespace platform {

namespace {

using SleepFunction = void(WINAPI*)(DWORD);

class SystemClockImpl : public Clock {
public:
    TimePoint Now() override { return std::chrono::system_clock::now(); }
    void Sleep(std::chrono::milliseconds duration) override { sleep_.Get()(static_cast<DWORD>(duration.count())); }

private:
    BoundFunction<SleepFunction> sleep_{L"kernel32.dll", "Sleep"};
};

}  // namespace

Clock& SystemClock() {
    static SystemClockImpl clock;
    return clock;
}

}  // namespace platform
