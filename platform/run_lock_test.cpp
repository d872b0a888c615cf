#include "platform/run_lock.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// The lock stays this process's once taken.
TEST(RunLockTest, IsTakenOnceAndKeptForTheProcess) {
    std::string why;
    ASSERT_EQ(TakeRunLock(why), RunLock::Taken) << why;
    EXPECT_EQ(TakeRunLock(why), RunLock::Taken) << why;
}

}  // namespace
}  // namespace platform
