#pragma once

#include <functional>
#include <string>

#include "platform/run_lock.h"

namespace modTalmerin {

// How the run lock is taken (platform::TakeRunLock; tests give their own).
using TakeRunLockFunction = std::function<platform::RunLock(std::string& why)>;

// Takes the program's run lock before the run touches any record, so that
// one run of a program at a time owns its marker and its query tool's
// output. When another run holds it, or it cannot be taken, shows the error
// box and returns false: the run then does nothing else (no record is
// cleared or written). It never waits: a second run stops at once, and its
// caller sees that it did nothing. Never fails: a box that fails gives false.
bool OneRunAtATime(const TakeRunLockFunction& take = platform::TakeRunLock);

// What the error box says when another run holds the lock; when the lock
// cannot be taken, the second text and the reason.
extern const char* const kAnotherRunText;
extern const char* const kRunLockFailedText;

}  // namespace modTalmerin
