// The built talmerin and isqlw against the stand-in, in a private root
// (tests/talmerin_run.h): a run ended by a signal while it waits for the
// query tool ends the tool too, so that nothing of the script runs after
// the run, and its output log says so.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/standin_harness.h"
#include "tests/talmerin_run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

// Whether a process runs the program file `path`, by whatever path (a run
// in a private root has its own).
bool Running(const std::string& path) {
    struct stat program {};
    if (stat(path.c_str(), &program) != 0) return false;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        struct stat running {};
        if (stat((entry.path() / "exe").c_str(), &running) == 0 && running.st_dev == program.st_dev &&
            running.st_ino == program.st_ino) {
            return true;
        }
    }
    return false;
}

class SignalledRun : public testsupport::TalmerinRun, public testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        TalmerinRun::SetUp();
        if (IsSkipped()) return;
        PrepareAdds();
    }
};

TEST_P(SignalledRun, EndsTheQueryToolAndSaysSo) {
    const int signal = GetParam();
    testsupport::WriteFile(folder.file("setup.sql"),
                           "WAITFOR DELAY '00:00:03'\r\ngo\r\ncreate table late (a int)\r\ngo\r\n");
    const std::string pidFile = folder.file("talmerin.pid");
    // The shell's process becomes the program's: its id is the run's.
    std::vector<std::string> arguments = AddArguments("Signalled", OutputLogPath());
    arguments.insert(arguments.begin(), {"-c", "echo $$ >'" + pidFile + "'; exec \"$0\" \"$@\"", Program()});
    auto run = std::async(std::launch::async, [&] { return Run(arguments, "", "/bin/sh"); });
    WaitForStatement("WAITFOR");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Running(folder.file("bin/isqlw")));
    const pid_t pid = std::stoi(ReadFile(pidFile));

    ASSERT_EQ(kill(pid, signal), 0);
    const testsupport::ProcessResult result = run.get();

    EXPECT_EQ(result.signal, signal) << result.err;
    EXPECT_FALSE(Running(folder.file("bin/isqlw"))) << "the query tool outlived the run";
    EXPECT_EQ(ReadFile(OutputLogPath()),
              std::string("Run ended by ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") +
                  " while it waited for the query tool's output; the query tool was ended. Database may not be "
                  "completed\r\n");
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
    // Past the script's wait: its next batch never came.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    testsupport::ClientSession checker(server, "Signalled", "checker");
    EXPECT_FALSE(checker.execute("select * from late").ok) << "the script ran on after the run";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalledRun, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& row) {
                             return std::string(row.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

}  // namespace
