#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/program_posix.h"
#include "platform/run_lock.h"

namespace platform {
namespace {

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The lock is the program file's: while another process holds it, this one
// cannot take it; once this one holds it, no other process can, until this
// process ends.
TEST(RunLockPosixTest, OneProcessOfTheProgramHoldsItAtATime) {
    if (Shell("command -v flock >/dev/null") != 0) GTEST_SKIP() << "needs flock(1)";
    const std::string program = "'" + NativeProgramFile() + "'";
    const std::string ready = ::testing::TempDir() + "run-lock-held-" + std::to_string(getpid());
    (void)std::remove(ready.c_str());
    // Another process holds it for a moment.
    ASSERT_EQ(Shell("flock -x " + program + " sh -c 'touch " + ready + "; sleep 2' &"), 0);
    for (int i = 0; i < 200 && access(ready.c_str(), F_OK) != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string why;
    EXPECT_EQ(TakeRunLock(why), RunLock::HeldByAnotherRun) << why;
    // Until it is gone.
    RunLock taken = RunLock::HeldByAnotherRun;
    for (int i = 0; i < 100 && taken == RunLock::HeldByAnotherRun; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        taken = TakeRunLock(why);
    }
    ASSERT_EQ(taken, RunLock::Taken) << why;
    EXPECT_EQ(TakeRunLock(why), RunLock::Taken) << "taken again in the same process";
    EXPECT_EQ(Shell("flock -n -E 7 " + program + " true"), 7) << "another process took it";
    (void)std::remove(ready.c_str());
}

}  // namespace
}  // namespace platform
