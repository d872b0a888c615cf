#include "platform/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error_posix.h"

namespace platform {

RunLock TakeRunLock(std::string& why) {
    // Open for the rest of the process: the lock goes with its last close.
    // Close-on-exec, so that no program started by this one holds it on.
    static int held = -1;
    if (held >= 0) return RunLock::Taken;
    const int program = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (program < 0) {
        why = "Cannot open the program file /proc/self/exe: " + OsErrorText(errno);
        return RunLock::CannotBeTaken;
    }
    int result = 0;
    while ((result = flock(program, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
    if (result == 0) {
        held = program;
        return RunLock::Taken;
    }
    const int error = errno;
    close(program);
    if (error == EWOULDBLOCK) return RunLock::HeldByAnotherRun;
    why = "Cannot lock the program file: " + OsErrorText(error);
    return RunLock::CannotBeTaken;
}

}  // namespace platform
