#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "platform/process_starter.h"
#include "platform/started_program.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// An end through the process handle: the program is gone at once.
TEST(StartedProgramWin32Test, IsEndedThroughItsProcessHandle) {
    ProcessStarter& starter = SystemProcessStarter();
    ASSERT_GT(starter.Start("Open", "ping.exe", "-n 60 127.0.0.1", 0), 32);
    const std::unique_ptr<StartedProgram> started = starter.TakeStartedProgram();
    ASSERT_NE(started, nullptr);
    EXPECT_FALSE(started->WaitForEnd(200ms));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(started->End());
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_TRUE(started->WaitForEnd(0ms));
    EXPECT_EQ(started->EndingSignal(), 0);
}

}  // namespace
}  // namespace platform
