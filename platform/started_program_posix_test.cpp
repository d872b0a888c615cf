#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/process_starter.h"
#include "platform/started_program.h"
#include "platform/test_folder_fake.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// A started program that runs until it is ended.
class RunningProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string program = folder_.Path() + "/runs-on";
        std::ofstream(program) << "#!/bin/sh\nexec sleep 60\n";
        ASSERT_EQ(chmod(program.c_str(), 0700), 0);
        ASSERT_GT(SystemProcessStarter().Start("Open", program, "", 1), 32);
        started_ = SystemProcessStarter().TakeStartedProgram();
        ASSERT_NE(started_, nullptr);
    }
    void TearDown() override {
        if (started_) started_->End();
    }

    TestFolder folder_{"talmerin-started"};
    std::unique_ptr<StartedProgram> started_;
};

// An end through the process descriptor: the program is gone at once.
TEST_F(RunningProgram, IsEndedThroughItsDescriptor) {
    EXPECT_FALSE(started_->WaitForEnd(100ms));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(started_->End());
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_TRUE(started_->WaitForEnd(0ms));
    EXPECT_TRUE(started_->End()) << "once ended, it stays so";
}

// A signal that would end this process cuts the wait short and is named;
// the process lives on to end the program first. Other signals do not.
TEST_F(RunningProgram, AnEndingSignalCutsTheWaitShort) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        std::thread sender([signal] {
            std::this_thread::sleep_for(200ms);
            kill(getpid(), signal);
        });
        const auto before = std::chrono::steady_clock::now();
        EXPECT_FALSE(started_->WaitForEnd(30s));
        sender.join();
        EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
        EXPECT_EQ(started_->EndingSignal(), signal);
    }
    EXPECT_FALSE(started_->WaitForEnd(100ms));
    EXPECT_EQ(started_->EndingSignal(), 0) << "noted for one wait only";
    // A signal this process ignores (a run under nohup) stays ignored: it
    // does not cut the wait short.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGTERM, &ignore, &before), 0);
    std::thread sender([] {
        std::this_thread::sleep_for(200ms);
        kill(getpid(), SIGTERM);
    });
    EXPECT_FALSE(started_->WaitForEnd(1s));
    sender.join();
    EXPECT_EQ(started_->EndingSignal(), 0) << "an ignored signal stays ignored";
    sigaction(SIGTERM, &before, nullptr);
}

}  // namespace
}  // namespace platform
