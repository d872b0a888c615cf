#pragma once

#include <string>

namespace platform {

// What came of the attempt to take the run lock.
enum class RunLock {
    Taken,             // held by this process from now on (or already)
    HeldByAnotherRun,  // another process of this program holds it
    CannotBeTaken,     // it could not be looked at; the reason is given
};

// Takes the lock that one run of this program holds at a time, for the rest
// of the process, without waiting: on POSIX an exclusive lock (flock) on the
// running program's own file, which no program started by this one keeps;
// on Windows a mutex named after the program's file (its volume and file
// number, so that every spelling of its path meets the same one). Taking it
// again in the same process gives Taken. `why` gets the reason of
// CannotBeTaken.
RunLock TakeRunLock(std::string& why);

}  // namespace platform
