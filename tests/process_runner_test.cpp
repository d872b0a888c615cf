// The harness's child processes: whatever a run starts ends with it, also
// what escapes its process group and session, and also when the run is ended
// at its time limit.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "tests/support/standin_harness.h"

namespace {

// Whether process `pid` has ended: gone, or a zombie that its new parent
// (init) has not reaped yet.
bool Ended(int pid) {
    for (int i = 0; i < 200; ++i) {
        if (kill(pid, 0) != 0 && errno == ESRCH) return true;
        const std::string stat = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t name = stat.rfind(')');
        if (name != std::string::npos && stat.compare(name, 3, ") Z") == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct LeftoverCase {
    const char* name;
    std::string script;  // prints the pid of what it leaves
    int timeoutSeconds;
    int withinSeconds;  // how long the run may take at most
};

// Names the case in test output, instead of its bytes.
void PrintTo(const LeftoverCase& c, std::ostream* os) { *os << c.name; }

class RunLeftovers : public ::testing::TestWithParam<LeftoverCase> {};

TEST_P(RunLeftovers, AreEndedWithTheRun) {
    testsupport::ProcessRun run;
    run.argv = {"/bin/sh", "-c", GetParam().script};
    run.timeoutSeconds = GetParam().timeoutSeconds;
    const auto start = std::chrono::steady_clock::now();
    const testsupport::ProcessResult result = testsupport::RunProcess(run);
    // Not held until what it left ends.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(GetParam().withinSeconds));
    const int left = std::stoi(result.out);
    ASSERT_GT(left, 0) << result.out;
    const bool ended = Ended(left);
    EXPECT_TRUE(ended) << "process " << left << " outlived its run";
    if (!ended) kill(left, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Runs, RunLeftovers,
                         ::testing::Values(
                             // A program in a session of its own, its output elsewhere: the run
                             // ends at once and leaves it.
                             LeftoverCase{"AfterTheRunEnds", "setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $!",
                                          60, 5},
                             // The same, holding the run's output open.
                             LeftoverCase{"HoldingTheRunsOutput", "setsid sleep 300 & echo $!", 60, 5},
                             // A run ended at its time limit, and what it started.
                             LeftoverCase{"AtTheTimeLimit", "setsid sleep 8 & echo $!; exec sleep 300", 1, 5}),
                         [](const ::testing::TestParamInfo<LeftoverCase>& p) { return std::string(p.param.name); });

}  // namespace
