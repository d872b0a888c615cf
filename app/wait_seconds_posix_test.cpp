// A whole add of a script that takes 400 s, against the stand-in through the
// real driver, in simulated time: TALMERIN_WAIT_SECONDS moves the deadline of
// the wait for the query tool's output; the 30 s looks and the early look at
// the tool's end stay as they are.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "app/whole_run_test_fixture.h"
#include "tests/support/standin_harness.h"

namespace modTalmerin {
namespace {

using namespace std::chrono_literals;

struct Wait {
    const char* name;
    const char* seconds;  // TALMERIN_WAIT_SECONDS; nullptr: unset
    std::chrono::milliseconds finished;
    std::size_t pauses;
    bool completed;
};

void PrintTo(const Wait& c, std::ostream* out) { *out << c.name; }

class WaitSecondsRun : public apptest::WholeRun, public testing::WithParamInterface<Wait> {
protected:
    void TearDown() override {
        unsetenv("TALMERIN_WAIT_SECONDS");
        apptest::WholeRun::TearDown();
    }
};

TEST_P(WaitSecondsRun, TheWaitEndsAtItsDeadline) {
    const Wait& wait = GetParam();
    if (wait.seconds != nullptr) setenv("TALMERIN_WAIT_SECONDS", wait.seconds, 1);
    // The script's output comes as the tool ends, 400 s in.
    toolWrites = false;
    toolEnds = 400s;
    onSleep = [&](std::chrono::milliseconds now) {
        if (now >= 400s && !testsupport::FileExists(ToolOutput())) testsupport::WriteFile(ToolOutput(), toolOutput);
    };

    const apptest::Outcome outcome = Run("a");

    EXPECT_EQ(elapsed, wait.finished);
    EXPECT_EQ(outcome.pauses, wait.pauses);
    EXPECT_EQ(outcome.marker, wait.completed);
    // The tool, still running at the deadline, is ended with the run.
    EXPECT_EQ(outcome.log, wait.completed ? "\r\n"
                                          : "Open Script file('C:\\Temp\\OutputFile.sql') Error: Unable to open "
                                            "file. Database may not be completed. The query tool, still running, was "
                                            "ended\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, WaitSecondsRun,
                         testing::Values(
                             // The contract's wait: the look at 330 s is the first past 310 s.
                             Wait{"Unset", nullptr, 330s, 11, false}, Wait{"TheContractsOwn", "310", 330s, 11, false},
                             // Long enough: the look that the tool's end brings forward finds it.
                             Wait{"LongerThanTheScript", "500", 400s, 14, true},
                             // None at all: the first look is the last.
                             Wait{"None", "0", 0s, 0, false},
                             // A deadline just before the tool's end: the looks at 390 s fail.
                             Wait{"JustTooShort", "390", 390s, 13, false}),
                         [](const testing::TestParamInfo<Wait>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace modTalmerin
