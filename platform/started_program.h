#pragma once

#include <chrono>

namespace platform {

// A program that this process started, held so that its end can be waited
// for: on POSIX through a process descriptor, on Windows through the process
// handle the shell gives back.
class StartedProgram {
public:
    virtual ~StartedProgram() = default;
    // Waits until the program has ended or `timeout` has passed, whichever
    // comes first. True when it has ended (at once when it ended before the
    // call); a signal does not cut the wait short.
    virtual bool WaitForEnd(std::chrono::milliseconds timeout) = 0;
};

}  // namespace platform
