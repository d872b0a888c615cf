#include "app/closing_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/paths.h"
#include "records/completion_marker.h"

namespace modTalmerin {
namespace {

// The marker's path as the file system has it (on POSIX the program's own
// bytes, which the marker's path holds as a literal one).
std::string MarkerOnDisk() {
    const std::string marker = CompletionMarkerPath();
    return platform::IsLiteralPath(marker) ? platform::LiteralTarget(marker) : marker;
}

struct Ending {
    const char* name;
    const char* choice;
    bool completed;
    std::string line;
};

void PrintTo(const Ending& c, std::ostream* os) { *os << c.name; }

class ClosingLineTest : public ::testing::TestWithParam<Ending> {};

TEST_P(ClosingLineTest, SaysWhatWasDoneAndWhereTheRecordsAre) {
    const Ending& ending = GetParam();
    RunSettingsRecord settings;
    settings.Choice = ending.choice;
    settings.DatabaseName = "My Db";
    settings.OutputFile = "C:\\Setup\\setup.log";
    EXPECT_EQ(ClosingLine(&settings, ending.completed), ending.line);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ClosingLineTest,
    ::testing::Values(
        Ending{"Added", "a", true, "Talmerin: database 'My Db' added; completion marker written: " + MarkerOnDisk()},
        Ending{
            "Removed", "r", true,
            "Talmerin: database 'My Db' removed (or it was not there); completion marker written: " + MarkerOnDisk()},
        // The output log as this system names it: on POSIX the drive is the root.
        Ending{"AddNotCompleted", "a", false,
               "Talmerin: the add of database 'My Db' did not complete; no completion marker; the output log: " +
                   platform::NativePath("C:\\Setup\\setup.log")},
        Ending{"RemoveNotCompleted", "r", false,
               "Talmerin: the remove of database 'My Db' did not complete; no completion marker; the output log: " +
                   platform::NativePath("C:\\Setup\\setup.log")}),
    [](const ::testing::TestParamInfo<Ending>& row) { return std::string(row.param.name); });

TEST(ClosingLine, ACommandLineNotTakenDidNothing) {
    EXPECT_EQ(ClosingLine(nullptr, false), "Talmerin: nothing was done; no completion marker");
}

// The marker of an earlier run that could not be deleted is no marker of
// this run, but it is there.
TEST(ClosingLine, AnEarlierMarkerThatStaysIsSaid) {
    EXPECT_EQ(ClosingLine(nullptr, false, true),
              "Talmerin: nothing was done; the completion marker of an earlier run is still there: " + MarkerOnDisk());
}

}  // namespace
}  // namespace modTalmerin
