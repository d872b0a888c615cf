#pragma once

#include <chrono>
#include <string>

namespace platform {

// A program that this process started, held so that its end can be waited
// for: on POSIX through a process descriptor, on Windows through the process
// handle the shell gives back.
class StartedProgram {
public:
    virtual ~StartedProgram() = default;
    // Waits until the program has ended or `timeout` has passed, whichever
    // comes first. True when it has ended (at once when it ended before the
    // call). On POSIX a signal that would end this process (SIGINT, SIGTERM,
    // SIGHUP, unless it is ignored) cuts the wait short instead: the wait
    // gives false, EndingSignal names it, and the signal's own action is
    // left to the caller (platform::EndAsSignalled); any other signal does
    // not cut it short.
    virtual bool WaitForEnd(std::chrono::milliseconds timeout) = 0;
    // The signal that cut the last wait short; 0 when none did.
    virtual int EndingSignal() const = 0;
    // Ends the program at once (POSIX: SIGKILL through the process
    // descriptor; Windows: TerminateProcess on the process handle) and waits
    // a few seconds for its end. True when it has ended, or had already.
    virtual bool End() = 0;
};

// Ends this process as `signal` ends a program by default (the run's own
// end, after it has said so), on POSIX by raising it with its default
// action.
[[noreturn]] void EndAsSignalled(int signal);

// The signal's name, as a log line gives it ("SIGTERM").
std::string SignalName(int signal);

}  // namespace platform
