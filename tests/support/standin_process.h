#pragma once

#include <string>
#include <vector>

// How the harness runs the stand-in's process on this system.

namespace testsupport {

class StandInProcess {
public:
    // Starts `arguments` (the program first) with standard output and error
    // in `errorPath`; a test process that dies takes the stand-in with it.
    StandInProcess(const std::vector<std::string>& arguments, const std::string& errorPath);
    ~StandInProcess() { Stop(); }
    StandInProcess(const StandInProcess&) = delete;
    StandInProcess& operator=(const StandInProcess&) = delete;

    // True once the process has ended by itself.
    bool Exited();
    // Asks it to end, and ends it if it does not; idempotent.
    void Stop();

private:
    long long id_ = -1;
};

}  // namespace testsupport
