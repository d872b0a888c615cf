// A whole add whose query tool ends, against the stand-in through the real
// driver, in simulated time: the tool's end brings the next look forward
// once, and nothing else of the run changes.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/whole_run_test_fixture.h"
#include "tests/support/standin_harness.h"

namespace modTalmerin {
namespace {

using namespace std::chrono_literals;

const std::string kQuestion =
    "A database with the name 'FaultDb' already exists in the SQL server.\r\nTo continue the installation must "
    "delete the existing database before it can create a new one.\r\n\r\nAre you sure you want to delete the "
    "existing 'FaultDb'?\r\nIf you choose No the installation will not be able to continue.";
const std::string kUnfinishedLine =
    "Open Script file('C:\\Temp\\OutputFile.sql') Error: Unable to open file. Database may not be completed\r\n";

struct ToolEnd {
    const char* name;
    bool toolWrites;                                        // its output, as it starts
    std::optional<std::chrono::milliseconds> toolEnds;      // when it ends; none: its end cannot be watched
    std::optional<std::chrono::milliseconds> helperWrites;  // a helper it left behind writes the output then
    std::chrono::milliseconds finished;                     // when the run made its report
    std::size_t pauses;
    bool completed;
};

void PrintTo(const ToolEnd& c, std::ostream* out) { *out << c.name; }

class EarlyLookRun : public apptest::WholeRun, public testing::WithParamInterface<ToolEnd> {};

TEST_P(EarlyLookRun, OnlyTheTimeChanges) {
    const ToolEnd& tool = GetParam();
    toolWrites = tool.toolWrites;
    toolEnds = tool.toolEnds;
    onSleep = [&](std::chrono::milliseconds now) {
        if (tool.helperWrites && now >= *tool.helperWrites && !testsupport::FileExists(ToolOutput())) {
            testsupport::WriteFile(ToolOutput(), toolOutput);
        }
    };

    const apptest::Outcome outcome = Run("a");

    EXPECT_EQ(elapsed, tool.finished);
    EXPECT_EQ(outcome.pauses, tool.pauses);
    EXPECT_EQ(outcome.marker, tool.completed);
    EXPECT_EQ(outcome.log, tool.completed ? "\r\n" : kUnfinishedLine);
    std::vector<std::string> boxes = {kQuestion};
    if (!tool.completed) boxes.emplace_back("Database may not be completed");
    EXPECT_EQ(outcome.boxes, boxes);
    EXPECT_TRUE(outcome.released);
}

INSTANTIATE_TEST_SUITE_P(Cases, EarlyLookRun,
                         testing::Values(
                             // The output is there at the first look: no pause at all.
                             ToolEnd{"WritesAndEnds", true, 0ms, std::nullopt, 0ms, 0, true},
                             // The tool ends 3 s in, its output written: read then, not at 30 s.
                             ToolEnd{"EndsAfterItsScript", false, 3s, 3s, 3s, 1, true},
                             // It starts a helper and ends at once: the early look finds nothing,
                             // and the helper's output is read at the 30 s look.
                             ToolEnd{"HandsItsWorkToAHelper", false, 0ms, 20s, 30s, 2, true},
                             // It ends without output: the report after the first look at or past
                             // the deadline, as ever.
                             ToolEnd{"EndsWithoutOutput", false, 0ms, std::nullopt, 330s, 12, false},
                             ToolEnd{"EndsWithoutOutputLate", false, 100s, std::nullopt, 310s, 11, false},
                             // No end to watch (a document given to a program already running):
                             // the plain 30 s pauses.
                             ToolEnd{"EndNotWatched", false, std::nullopt, 40s, 60s, 2, true}),
                         [](const testing::TestParamInfo<ToolEnd>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace modTalmerin
