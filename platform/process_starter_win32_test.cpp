#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "common/failure.h"
#include "platform/process_starter.h"

namespace platform {
namespace {

// The shell's own answers come back as they are.
TEST(ShellProcessStarterTest, StartsThroughTheShellAndGivesItsAnswer) {
    ProcessStarter& starter = SystemProcessStarter();
    EXPECT_GT(starter.Start("Open", "cmd.exe", "/c exit 0", 0), 32);
    EXPECT_EQ(starter.Start("Open", "talmerin-no-such-program", "", 1), 2);  // ERROR_FILE_NOT_FOUND
}

TEST(ShellProcessStarterTest, TheEndOfTheStartedProgramCanBeWaitedFor) {
    using namespace std::chrono_literals;
    ProcessStarter& starter = SystemProcessStarter();
    ASSERT_GT(starter.Start("Open", "cmd.exe", "/c exit 0", 0), 32);
    const std::unique_ptr<StartedProgram> started = starter.TakeStartedProgram();
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(starter.TakeStartedProgram(), nullptr) << "handed over once";
    EXPECT_TRUE(started->WaitForEnd(60s));
    EXPECT_TRUE(started->WaitForEnd(0ms)) << "an end that came before the wait";

    EXPECT_EQ(starter.Start("Open", "talmerin-no-such-program", "", 1), 2);
    EXPECT_EQ(starter.TakeStartedProgram(), nullptr);
}

TEST(ShellProcessStarterTest, ANameTheCodePageCannotHoldIsRefusedNotStarted) {
    EXPECT_THROW(SystemProcessStarter().Start("Open", "\xCE\xA9.exe", "", 1), modTalmerin::Failure);
    EXPECT_THROW(SystemProcessStarter().Start("Open", "cmd.exe", "/c echo \xF0\x9F\x98\x80", 1), modTalmerin::Failure);
}

}  // namespace
}  // namespace platform
