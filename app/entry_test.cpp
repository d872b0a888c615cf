#include "app/entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/run_checks.h"
#include "app/usage_message.h"
#include "common/failure.h"
#include "common/run_settings.h"
#include "platform/file_system_fake.h"
#include "platform/message_boxes_fake.h"
#include "platform/services.h"
#include "platform/test_folder_fake.h"
#include "platform/wait_line_fake.h"
#include "records/completion_marker.h"

namespace modTalmerin {
namespace {

namespace fs = std::filesystem;

// A run with drive C and this program's completion marker in a temporary
// folder, and the person at the machine played by FakeMessageBoxes. A marker
// of an earlier run is there at the start.
class MainTest : public ::testing::Test {
protected:
    void SetUp() override {
        files_ = std::make_unique<platform::RootedFileSystem>(root_);
        files_->Place(CompletionMarkerPath(), Marker());
        platform::Current().files = files_.get();
        platform::Current().boxes = &boxes_;
        RunSettings = RunSettingsRecord{};
        std::ofstream(Marker()) << "1\r\n";
    }
    void TearDown() override { RunSettings = RunSettingsRecord{}; }
    std::string Marker() const { return root_ + "/app_test.scs"; }

    platform::TestFolder folder_{"talmerin-main"};
    std::string root_ = folder_.Path();
    platform::ScopedServices services_;
    platform::FakeMessageBoxes boxes_;
    std::unique_ptr<platform::RootedFileSystem> files_;
};

class IncompleteCommandLine : public MainTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(IncompleteCommandLine, ShowsTheUsageAloneAndLeavesNoMarker) {
    Main(GetParam());
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text, UsageText());
    EXPECT_EQ(boxes_.Shown()[0].style, platform::BoxStyle::Warning);
    EXPECT_FALSE(fs::exists(Marker()));
    EXPECT_FALSE(fs::exists(root_ + "/out.log"));  // no record line either
}

// A person at a terminal reads how the run ended; no one else is told.
TEST_F(MainTest, OnATerminalTheRunEndsWithItsClosingLine) {
    platform::FakeWaitLine line;
    platform::Current().waitLine = &line;
    Main("/C a /N x");
    EXPECT_TRUE(line.events.empty());
    line.visible = true;
    Main("/C a /N x");
    EXPECT_EQ(line.events, std::vector<std::string>{"conclude: Talmerin: nothing was done; no completion marker"});
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, IncompleteCommandLine,
    ::testing::Values("", "ca", "/C x /T C:\\Temp /I in.sql /O C:\\out.log /N Db /P C:\\Data /D 1 /L 1 /U sa /W pw",
                      "/C a /T C:\\Temp /I in.sql /O C:\\out.log /N Db /P C:\\Data /D 1 /U sa /W pw", "/c A",
                      "/C r /O C:\\out.log /N Db /U sa /W pw"));

TEST_F(MainTest, AFailingUsageBoxEndsTheRunQuietly) {
    boxes_.onShow = [](const platform::ShownBox&) { throw Failure(5, "box failed"); };
    EXPECT_NO_THROW(Main(""));
    EXPECT_NO_THROW(Main("/C x"));
    EXPECT_FALSE(fs::exists(Marker()));
}

// The installation's own report cannot be written (no such folder for the
// output log, and its box fails): the failure reaches Main, which ends the
// run without a word. The login is refused before anything is changed.
TEST_F(MainTest, AFailureFromTheInstallationEndsTheRunQuietly) {
    boxes_.onShow = [](const platform::ShownBox& box) {
        if (box.style == platform::BoxStyle::Warning) ADD_FAILURE() << "usage shown for a complete command line";
        throw Failure(5, "box failed");
    };
    EXPECT_NO_THROW(Main("/C r /T C:\\Temp /O C:\\missing\\out.log /N NoSuchDb /U no-such-login /W x"));
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].style, platform::BoxStyle::Error);
    EXPECT_EQ(RunSettings.Choice, "r");
    EXPECT_EQ(RunSettings.OutputFile, "C:\\missing\\out.log");
    EXPECT_FALSE(fs::exists(Marker()));
}

// Bytes that are no text: nothing is read from them, nothing is done, and
// the marker of an earlier run is gone.
TEST_F(MainTest, ACommandLineThatIsNoTextIsRefusedWithAWarning) {
    std::vector<std::size_t> hidden;
    Main(std::nullopt, [&](std::size_t start, std::size_t) { hidden.push_back(start); });
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text, kUnreadableCommandLineText);
    EXPECT_EQ(boxes_.Shown()[0].style, platform::BoxStyle::Warning);
    EXPECT_EQ(RunSettings.Choice, "");
    EXPECT_TRUE(hidden.empty());
    EXPECT_FALSE(fs::exists(Marker()));
}

// The box of a command line that is no text may stay for ever: its
// passwords, found in the bytes as written, are hidden before it shows.
TEST_F(MainTest, APasswordOfACommandLineThatIsNoTextIsHiddenBeforeTheBox) {
    const std::string written = "/C r /W secret /N Caf\xE9";
    std::vector<std::string> hidden;
    Main(
        std::nullopt,
        [&](std::size_t start, std::size_t length) {
            EXPECT_TRUE(boxes_.Shown().empty());
            hidden.push_back(written.substr(start, length));
        },
        written);
    EXPECT_EQ(hidden, std::vector<std::string>{"secret"});
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text, kUnreadableCommandLineText);
}

// Every password of the command line leaves the process list, once the text
// is read and before the usage or the installation.
TEST_F(MainTest, EveryPasswordIsHiddenOnceRead) {
    const std::string text = "/C x /W first /U sa /w  second one  /W";
    std::vector<std::string> hidden;
    Main(text, [&](std::size_t start, std::size_t length) {
        EXPECT_TRUE(boxes_.Shown().empty());
        hidden.push_back(text.substr(start, length));
    });
    EXPECT_EQ(hidden, (std::vector<std::string>{"first", "second one"}));
    EXPECT_EQ(boxes_.Shown().size(), 1u);
}

// A marker of an earlier run that stays would make a failed run read as a
// completed one: the run stops before the server, with a box and a line.
TEST_F(MainTest, AMarkerThatStaysStopsTheRunBeforeTheServer) {
    fs::remove(Marker());
    fs::create_directory(Marker());
    Main("/C r /T C:\\Temp /O C:\\out.log /N Db /U sa /W pw");
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text, kMarkerRemainsText);
    EXPECT_EQ(boxes_.Shown()[0].style, platform::BoxStyle::Error);
    std::ifstream log(root_ + "/out.log", std::ios::binary);
    std::string line;
    std::getline(log, line);
    EXPECT_EQ(line.rfind(std::string(kMarkerRemainsLogPrefix) + "Cannot delete '", 0), 0u) << line;
    EXPECT_NE(line.find("app_test.scs"), std::string::npos) << line;
    EXPECT_TRUE(fs::is_directory(Marker()));
}

// The output log may not be the marker or the kill log: nothing is written.
TEST_F(MainTest, AnOutputLogThatIsARecordOfItsOwnIsRefused) {
    std::ofstream(root_ + "/Talmerin.log", std::ios::binary) << "Kill Process>kept\r\n";
    for (const char* output : {"C:\\app_test.scs", "C:\\Talmerin.log"}) {
        platform::FakeMessageBoxes boxes;
        platform::Current().boxes = &boxes;
        Main(std::string("/C r /T C:\\Temp /O ") + output + " /N Db /U sa /W pw");
        ASSERT_EQ(boxes.Shown().size(), 1u) << output;
        EXPECT_EQ(boxes.Shown()[0].text, kOutputLogIsARecordText);
        EXPECT_EQ(boxes.Shown()[0].style, platform::BoxStyle::Error);
        EXPECT_FALSE(fs::exists(Marker())) << output;
    }
    std::ifstream killLog(root_ + "/Talmerin.log", std::ios::binary);
    std::string line;
    std::getline(killLog, line);
    EXPECT_EQ(line, "Kill Process>kept\r");
}

// The closing line tells of the marker that stayed: it is there, and it is
// no outcome of this run.
TEST_F(MainTest, TheClosingLineSaysThatAnEarlierMarkerStays) {
    platform::FakeWaitLine line;
    line.visible = true;
    platform::Current().waitLine = &line;
    fs::remove(Marker());
    fs::create_directory(Marker());
    Main("/C r /T C:\\Temp /O C:\\out.log /N Db /U sa /W pw");
    ASSERT_EQ(line.events.size(), 1u);
    EXPECT_EQ(line.events[0].rfind("conclude: Talmerin: nothing was done; the completion marker of an earlier run is "
                                   "still there: ",
                                   0),
              0u)
        << line.events[0];
}

const char* const kAdd = "/C a /T C:\\Temp /I C:\\setup.sql /O C:\\out.log /N Db /P C:\\Data /D 1 /L 1 /U sa /W pw";

// A run that could not keep its records stops before the server: the
// server named here does not exist, so a run that went on would show its
// connection failure after the check's box.
struct RecordsCase {
    const char* name;
    std::string arguments;
    std::string box;
    std::string logStart;  // empty: the output log is not written
};

void PrintTo(const RecordsCase& c, std::ostream* os) { *os << c.name; }

class RecordsCheck : public MainTest, public ::testing::WithParamInterface<RecordsCase> {};

TEST_P(RecordsCheck, StopsTheRunBeforeTheServer) {
    fs::create_directory(root_ + "/Temp");
    std::ofstream(root_ + "/setup.sql", std::ios::binary) << "create table t (a int)\r\n";
    std::ofstream(root_ + "/file", std::ios::binary) << "a file\r\n";
    const RecordsCase& c = GetParam();
    if (c.logStart == kMarkerCannotBeMadeLogPrefix) {
        fs::remove(Marker());
        files_->Place(CompletionMarkerPath(), root_ + "/gone/app_test.scs");
    }
    Main(c.arguments);
    ASSERT_EQ(boxes_.Shown().size(), 1u) << boxes_.Shown().back().text;
    EXPECT_EQ(boxes_.Shown()[0].text, c.box);
    EXPECT_EQ(boxes_.Shown()[0].style, platform::BoxStyle::Error);
    std::ifstream script(root_ + "/setup.sql", std::ios::binary);
    std::string scriptLine;
    std::getline(script, scriptLine);
    EXPECT_EQ(scriptLine, "create table t (a int)\r");
    std::ifstream log(root_ + "/out.log", std::ios::binary);
    std::string line;
    std::getline(log, line);
    if (c.logStart.empty()) {
        EXPECT_FALSE(fs::exists(root_ + "/out.log"));
    } else {
        EXPECT_EQ(line.rfind(c.logStart, 0), 0u) << line;
    }
    EXPECT_FALSE(fs::exists(Marker()));
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ + "/Temp"), fs::directory_iterator{}), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordsCheck,
    ::testing::Values(
        RecordsCase{"OutputLogIsTheScript",
                    "/C a /T C:\\Temp /I C:\\setup.sql /O C:\\Temp\\..\\.\\setup.sql /N Db /P C:\\Data /D 1 /L 1 "
                    "/U sa /W pw",
                    kOutputLogIsTheScriptText, ""},
        RecordsCase{"MarkerFolderMissing", kAdd, kMarkerCannotBeMadeText, kMarkerCannotBeMadeLogPrefix},
        RecordsCase{"RemoveWithMarkerFolderMissing", "/C r /T C:\\Temp /O C:\\out.log /N Db /U sa /W pw",
                    kMarkerCannotBeMadeText, kMarkerCannotBeMadeLogPrefix},
        RecordsCase{"TempFolderMissing",
                    "/C a /T C:\\NoTemp /I C:\\setup.sql /O C:\\out.log /N Db /P C:\\Data /D 1 /L 1 /U sa /W pw",
                    TempFolderNotWritableText("C:\\NoTemp"), std::string(kTempFolderLogPrefix) + "C:\\NoTemp: "},
        RecordsCase{"TempFolderIsAFile",
                    "/C a /T C:\\file /I C:\\setup.sql /O C:\\out.log /N Db /P C:\\Data /D 1 /L 1 /U sa /W pw",
                    TempFolderNotWritableText("C:\\file"), std::string(kTempFolderLogPrefix) + "C:\\file: "}),
    [](const ::testing::TestParamInfo<RecordsCase>& row) { return std::string(row.param.name); });

// A second run of the program, its lock held by another: the box alone;
// the marker, which the other run owns, and the output log stay as they
// are, and no closing line is shown.
TEST_F(MainTest, ARunWhoseLockIsHeldTouchesNoRecord) {
    platform::FakeWaitLine line;
    line.visible = true;
    platform::Current().waitLine = &line;
    std::ofstream(root_ + "/out.log", std::ios::binary) << "the other run's\r\n";

    EXPECT_EQ(Main("/C r /T C:\\Temp /O C:\\out.log /N Db /U sa /W pw", {}, std::nullopt,
                   [](std::string&) { return platform::RunLock::HeldByAnotherRun; }),
              0);

    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text, kAnotherRunText);
    EXPECT_TRUE(fs::exists(Marker()));
    std::ifstream log(root_ + "/out.log", std::ios::binary);
    std::string text;
    std::getline(log, text);
    EXPECT_EQ(text, "the other run's\r");
    EXPECT_TRUE(line.events.empty());
}

}  // namespace
}  // namespace modTalmerin
