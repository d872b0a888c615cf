#include "platform/run_lock.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// The lock stays this process's once taken. (On POSIX the lock is the test
// program's file, which its other tests run beside this one would share:
// run_lock_posix_test.cpp tests it alone.)
TEST(RunLockTest, IsTakenOnceAndKeptForTheProcess) {
    std::string why;
    ASSERT_EQ(TakeRunLock(why), RunLock::Taken) << why;
    EXPECT_EQ(TakeRunLock(why), RunLock::Taken) << why;
}

}  // namespace
}  // namespace platform
