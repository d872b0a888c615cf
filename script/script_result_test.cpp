#include "script/script_result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "common/failure.h"
#include "common/run_settings.h"
#include "platform/clock_fake.h"
#include "platform/file_system_fake.h"
#include "platform/message_boxes_fake.h"
#include "platform/process_starter_fake.h"
#include "platform/services.h"
#include "platform/wait_line_fake.h"
#include "records/completion_marker.h"
#include "script/test_file_tree.h"

namespace modTalmerin {
namespace {

using namespace std::chrono_literals;
using platform::BoxStyle;

const char* const kToolOutput = "C:\\Setup\\Temp\\OutputFile.sql";
const char* const kOutputLog = "C:\\Setup\\setup.log";
const char* const kMessagesBox =
    "An error occured - Unable to complete the database setup\r\nsee file: C:\\Setup\\setup.log";
const char* const kUnfinishedBox = "Database may not be completed";
const char* const kUnfinishedLine =
    "Open Script file('C:\\Setup\\Temp\\OutputFile.sql') Error: Unable to open file. Database may not be completed\r\n";

class CollectScriptResultTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Current().files = &faulty_;
        platform::Current().clock = &clock_;
        platform::Current().boxes = &boxes_;
        platform::Current().waitLine = &waitLine_;
        RunSettings = RunSettingsRecord{};
        RunSettings.TempFolder = "C:\\Setup\\Temp";
        RunSettings.OutputFile = kOutputLog;
        files_.MakeFolder(RunSettings.TempFolder);
        files_.MakeFolderOf(CompletionMarkerPath());
    }
    void TearDown() override { RunSettings = saved_; }

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const platform::ShownBox& box : boxes_.Shown()) {
            EXPECT_EQ(box.style, BoxStyle::Error);
            texts.push_back(box.text);
        }
        return texts;
    }
    std::string Marker() const { return files_.Content(CompletionMarkerPath()); }
    std::vector<std::chrono::milliseconds> Pauses(int count) const {
        return std::vector<std::chrono::milliseconds>(count, 30s);
    }

    platform::ScopedServices services_;
    RunSettingsRecord saved_ = RunSettings;
    FileTree files_;
    platform::FaultyFileSystem faulty_{files_};
    platform::FakeClock clock_;
    platform::FakeMessageBoxes boxes_;
    platform::FakeWaitLine waitLine_;
};

struct Outcome {
    const char* name;
    std::string toolOutput;
    std::string outputLog;
    bool clean;  // marker written, no box; else the messages box and no marker
};

// Names the case in test output, instead of its bytes.
void PrintTo(const Outcome& c, std::ostream* os) { *os << c.name; }

class CollectedOutputTest : public CollectScriptResultTest, public ::testing::WithParamInterface<Outcome> {};

TEST_P(CollectedOutputTest, LogsTheMessagesAndMarksOnlyACleanRun) {
    const Outcome& outcome = GetParam();
    files_.Put(kToolOutput, outcome.toolOutput);

    CollectScriptResult();

    EXPECT_EQ(files_.Content(kOutputLog), outcome.outputLog);
    EXPECT_EQ(Marker(), outcome.clean ? "1\r\n" : "(none)");
    EXPECT_EQ(BoxTexts(), outcome.clean ? std::vector<std::string>{} : std::vector<std::string>{kMessagesBox});
    EXPECT_TRUE(clock_.Sleeps().empty());
    EXPECT_EQ(faulty_.ReaderOpens(kToolOutput), 1u);
    EXPECT_EQ(files_.Content(kToolOutput), outcome.toolOutput);  // read, never removed
}

std::string LongOutput() {
    std::string output;
    while (output.size() < 100000) output += "1> 2> some result row, with a comma\r\n(1 rows affected)\r\n";
    return output +
           "Msg 2714, Level 16, State 6, Server TALMERIN, Line 3\r\nThere is already an object named 't'.\r\n"
           "1> 2> Msg 50000, Level 16, State 1, Server TALMERIN, Line 1\r\nlast one\r\n1> ";
}

// A message whose four-byte character has its first `bytesBefore` bytes in
// the first read of the output (1 MB) and the rest in the second; the
// message and the log as they should be.
std::string MessageAcrossTheFirstRead(std::size_t bytesBefore) {
    return "Msg 1 " + std::string((std::size_t{1} << 20) - 6 - bytesBefore, 'x') + "\xF0\x9F\x98\x80";
}
Outcome CutCharacter(const char* name, std::size_t bytesBefore) {
    return Outcome{name, MessageAcrossTheFirstRead(bytesBefore) + "z>",
                   MessageAcrossTheFirstRead(bytesBefore) + "\r\n\r\n\r\n", false};
}

INSTANTIATE_TEST_SUITE_P(
    ToolOutputs, CollectedOutputTest,
    ::testing::Values(
        Outcome{"Empty", "", "\r\n", true}, Outcome{"NoMessage", "1> 2> 3> (2 rows affected)\r\n1> ", "\r\n", true},
        Outcome{"OtherCaseOnly", "1> msg 1, MSG 2\r\nmSg\r\n1> ", "\r\n", true},
        Outcome{"OneMessage",
                "1> 2> Msg 208, Level 16, State 1, Server TALMERIN, Line 2\r\nInvalid object name 'x'.\r\n1> ",
                "Msg 208 Level 16 State 1 Server TALMERIN Line 2 Invalid object name 'x'. \r\n\r\n\r\n", false},
        Outcome{"SeveralMsgBeforeOneGreaterThan", "Msg 1\r\nMsg 2\r\nMsg 3\r\n1> Msg 4 x>",
                "Msg 1 Msg 2 Msg 3 \r\n\r\nMsg 4 \r\n\r\n\r\n", false},
        Outcome{"GreaterThanRightAfterMsg", "Msg>", "Ms\r\n\r\n\r\n", false},
        Outcome{"QuotedFieldsWithCommas", "\"Msg 102, near ','\", \"a, b\"\r\n1> ",
                "Msg 102, near ',' a, b \r\n\r\n\r\n", false},
        Outcome{"MsgWithoutGreaterThan", "1> Msg 8134, Level 16\r\nDivide by zero",
                "Msg 8134 Level 16 Divide by zero\r\n\r\n\r\n", false},
        Outcome{"LongOutputWithMessagesAtItsEnd", LongOutput(),
                "Msg 2714 Level 16 State 6 Server TALMERIN Line 3 There is already an object named 't'. \r\n\r\n"
                "Msg 50000 Level 16 State 1 Server TALMERIN Line 1 last one \r\n\r\n\r\n",
                false},
        CutCharacter("FourByteCharacterCutAfterItsFirstByte", 1),
        CutCharacter("FourByteCharacterCutAfterItsSecondByte", 2),
        CutCharacter("FourByteCharacterCutAfterItsThirdByte", 3), CutCharacter("FourByteCharacterWholeInOneRead", 4)),
    [](const ::testing::TestParamInfo<Outcome>& row) { return std::string(row.param.name); });

TEST_F(CollectScriptResultTest, WaitsForAFileThatComesLate) {
    clock_.onSleep = [&](std::chrono::milliseconds elapsed) {
        if (elapsed >= 40s && !files_.Has(kToolOutput)) files_.Put(kToolOutput, "1> 2> (1 rows affected)\r\n1> ");
    };

    CollectScriptResult();

    EXPECT_EQ(clock_.Sleeps(), Pauses(2));  // opened at the third attempt, 60 s after the start
    EXPECT_EQ(Marker(), "1\r\n");
    EXPECT_EQ(files_.Content(kOutputLog), "\r\n");
    EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(CollectScriptResultTest, AFileThatNeverComesIsReportedAfterTheTwelfthAttempt) {
    CollectScriptResult();

    EXPECT_EQ(clock_.Sleeps(), Pauses(11));  // attempts at 0, 30, ... 330 s
    EXPECT_EQ(clock_.Elapsed(), 330s);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kUnfinishedBox});
    EXPECT_EQ(files_.Content(kOutputLog), kUnfinishedLine);
    EXPECT_EQ(Marker(), "(none)");
}

// A longer wait asked for (TALMERIN_WAIT_SECONDS): a file that comes at
// 400 s is read at the look then; the looks stay 30 s apart.
TEST_F(CollectScriptResultTest, TheWaitAskedForMovesTheDeadlineOnly) {
    for (const auto& [wait, pauses, completed] :
         {std::tuple{500s, std::size_t{14}, true}, std::tuple{310s, std::size_t{11}, false}}) {
        SCOPED_TRACE(wait.count());
        platform::FakeClock clock;
        platform::Current().clock = &clock;
        for (const std::string& path : {std::string(kToolOutput), CompletionMarkerPath()}) {
            if (files_.Has(path)) files_.Remove(path);
        }
        UnattendedSettings.wait = wait;
        clock.onSleep = [&](std::chrono::milliseconds elapsed) {
            if (elapsed >= 400s && !files_.Has(kToolOutput)) files_.Put(kToolOutput, "1> ");
        };

        CollectScriptResult();
        UnattendedSettings = UnattendedSettingsRecord{};

        EXPECT_EQ(clock.Sleeps(), Pauses(pauses));
        EXPECT_EQ(Marker() == "1\r\n", completed);
    }
}

TEST_F(CollectScriptResultTest, AFailureAtExactlyTheDeadlineIsReportedWithoutAnotherPause) {
    // The first attempt takes 10 s to fail, so the failures come at 10, 40,
    // ... 280 and then at 310 s, the deadline itself.
    files_.Put(kToolOutput, "1> ");
    int attempts = 0;
    faulty_.onReadPiece = [&](const std::string&, std::size_t) {
        if (attempts++ == 0) clock_.Sleep(10s);
        throw Failure(57, "Device I/O error");
    };

    CollectScriptResult();

    EXPECT_EQ(attempts, 11);
    EXPECT_EQ(clock_.Elapsed(), 310s);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kUnfinishedBox});
    EXPECT_EQ(files_.Content(kOutputLog), kUnfinishedLine);
    EXPECT_EQ(Marker(), "(none)");
}

TEST_F(CollectScriptResultTest, AMarkerThatCannotBeWrittenEndsInTheReport) {
    files_.Put(kToolOutput, "1> ");
    files_.Block(CompletionMarkerPath());

    CollectScriptResult();

    EXPECT_EQ(clock_.Sleeps(), Pauses(11));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kUnfinishedBox});
    EXPECT_EQ(files_.Content(kOutputLog), kUnfinishedLine);
}

// A failed step is run again with everything before it kept: the tool output
// is not read a second time.
TEST_F(CollectScriptResultTest, RetriesTheFailedStepOnly) {
    RunSettings.OutputFile = "C:\\Later\\setup.log";
    files_.Put(kToolOutput, "Msg 1, Level 16\r\nfirst\r\n1> ");
    clock_.onSleep = [&](std::chrono::milliseconds elapsed) {
        files_.Put(kToolOutput, "clean now\r\n1> ");
        if (elapsed >= 90s) files_.MakeFolder("C:\\Later");
    };

    CollectScriptResult();

    EXPECT_EQ(clock_.Sleeps(), Pauses(3));
    EXPECT_EQ(files_.Content("C:\\Later\\setup.log"), "Msg 1 Level 16 first \r\n\r\n\r\n");
    EXPECT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(Marker(), "(none)");
}

// A read that fails far into a long output fails the attempt: the next one
// opens the output again and reads it from its start, keeping nothing of the
// first.
TEST_F(CollectScriptResultTest, AReadThatFailsMidwayIsTriedAgainWhole) {
    std::string filler;
    while (filler.size() < std::size_t{3} * 1024 * 1024) filler += "1> 2> (1 rows affected)\r\n";
    files_.Put(kToolOutput, "1> Msg 1, first\r\n1> " + filler);
    std::vector<std::size_t> reads;
    faulty_.onReadPiece = [&](const std::string&, std::size_t read) {
        reads.push_back(read);
        if (reads.size() == 2) throw Failure(57, "device error");
    };
    clock_.onSleep = [&](std::chrono::milliseconds) { files_.Put(kToolOutput, filler + "Msg 2, last\r\n1> "); };

    CollectScriptResult();

    EXPECT_EQ(clock_.Sleeps(), Pauses(1));
    EXPECT_EQ(faulty_.ReaderOpens(kToolOutput), 2u);
    ASSERT_GE(reads.size(), 4u);
    EXPECT_EQ(std::vector<std::size_t>(reads.begin(), reads.begin() + 4), (std::vector<std::size_t>{0, 1, 0, 1}));
    EXPECT_EQ(files_.Content(kOutputLog), "Msg 2 last \r\n\r\n\r\n");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kMessagesBox});
}

// Whichever step of the reading keeps failing, each attempt opens the
// output once more, and the last ends in the report.
class ReadingThatKeepsFailing : public CollectScriptResultTest,
                                public ::testing::WithParamInterface<platform::FileOperation> {};

TEST_P(ReadingThatKeepsFailing, EndsInTheReportAfterTwelveOpens) {
    files_.Put(kToolOutput, "1> (1 rows affected)\r\n1> ");
    faulty_.Fail(GetParam(), kToolOutput, 57);

    CollectScriptResult();

    EXPECT_EQ(clock_.Sleeps(), Pauses(11));
    EXPECT_EQ(faulty_.ReaderOpens(kToolOutput), 12u);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kUnfinishedBox});
    EXPECT_EQ(files_.Content(kOutputLog), kUnfinishedLine);
    EXPECT_EQ(Marker(), "(none)");
}

std::string StepName(const ::testing::TestParamInfo<platform::FileOperation>& row) {
    const char* const names[] = {"Open", "Read", "Close"};
    return names[row.index];
}

INSTANTIATE_TEST_SUITE_P(Steps, ReadingThatKeepsFailing,
                         ::testing::Values(platform::FileOperation::OpenReader, platform::FileOperation::ReadPiece,
                                           platform::FileOperation::CloseReader),
                         StepName);

TEST_F(CollectScriptResultTest, ABoxThatFailsIsShownAgain) {
    files_.Put(kToolOutput, "Msg 1 >");
    int failures = 1;
    boxes_.onShow = [&](const platform::ShownBox&) {
        if (failures-- > 0) throw Failure(5, "no box now");
    };

    CollectScriptResult();

    EXPECT_EQ(clock_.Sleeps(), Pauses(1));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kMessagesBox, kMessagesBox}));
    EXPECT_EQ(files_.Content(kOutputLog), "Msg 1\r\n\r\n\r\n");
}

// When the output log itself cannot be written, the report's own line fails
// too, and that failure goes to the caller.
TEST_F(CollectScriptResultTest, AnOutputLogThatCannotBeWrittenFailsToTheCaller) {
    files_.Put(kToolOutput, "1> ");
    files_.Block(kOutputLog);

    EXPECT_THROW(CollectScriptResult(), Failure);

    EXPECT_EQ(clock_.Sleeps(), Pauses(11));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kUnfinishedBox});
    EXPECT_EQ(Marker(), "(none)");
}

// What a person at a terminal sees during one pause: the countdown to the
// attempt that follows it, then the line erased.
std::vector<std::string> CountdownTo(int attempt) {
    std::vector<std::string> events;
    for (int left = 30; left >= 1; --left) {
        events.push_back("show: Talmerin: next look in " + std::to_string(left) + " s (attempt " +
                         std::to_string(attempt) + ") for the query tool's output " + kToolOutput);
    }
    events.emplace_back("erase");
    return events;
}

TEST_F(CollectScriptResultTest, OnATerminalEachPauseCountsDownAndIsErasedBeforeTheNextLook) {
    waitLine_.visible = true;
    clock_.onSleep = [&](std::chrono::milliseconds elapsed) {
        if (elapsed >= 40s && !files_.Has(kToolOutput)) files_.Put(kToolOutput, "1> ");
    };

    CollectScriptResult();

    std::vector<std::string> expected = CountdownTo(2);
    const std::vector<std::string> third = CountdownTo(3);
    expected.insert(expected.end(), third.begin(), third.end());
    EXPECT_EQ(waitLine_.events, expected);
    // The pause is as long as ever, only cut into seconds: the file that came
    // at 40 s is read at the third attempt, 60 s after the start.
    EXPECT_EQ(clock_.Sleeps(), std::vector<std::chrono::milliseconds>(60, 1s));
    EXPECT_EQ(Marker(), "1\r\n");
}

TEST_F(CollectScriptResultTest, OnATerminalTheLineIsGoneBeforeTheReportBox) {
    waitLine_.visible = true;
    boxes_.onShow = [&](const platform::ShownBox&) { waitLine_.events.emplace_back("box"); };

    CollectScriptResult();

    EXPECT_EQ(clock_.Elapsed(), 330s);
    ASSERT_GE(waitLine_.events.size(), 3u);
    EXPECT_EQ(std::count(waitLine_.events.begin(), waitLine_.events.end(), "erase"), 11);
    const std::vector<std::string> last(waitLine_.events.end() - 32, waitLine_.events.end() - 1);
    EXPECT_EQ(last, CountdownTo(12));
    EXPECT_EQ(waitLine_.events.back(), "box");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kUnfinishedBox});
}

// The query tool's end brings one look forward; it changes neither the
// outcome nor the deadline, and the pauses after it are the plain 30 s.
struct EarlyLook {
    const char* name;
    std::chrono::milliseconds toolEnds;
    std::chrono::milliseconds outputComes;  // never: past the deadline
    std::vector<std::chrono::milliseconds> pauses;
    bool collected;
};

void PrintTo(const EarlyLook& c, std::ostream* os) { *os << c.name; }

class EarlyLookTest : public CollectScriptResultTest, public ::testing::WithParamInterface<EarlyLook> {};

std::vector<std::chrono::milliseconds> Then(std::vector<std::chrono::milliseconds> first, int plain) {
    first.insert(first.end(), plain, 30s);
    return first;
}

TEST_P(EarlyLookTest, TheToolsEndCutsThePauseInProgressShortOnce) {
    const EarlyLook& look = GetParam();
    clock_.onSleep = [&](std::chrono::milliseconds elapsed) {
        if (elapsed >= look.outputComes && !files_.Has(kToolOutput)) files_.Put(kToolOutput, "1> ");
    };
    platform::FakeStartedProgram tool(clock_, look.toolEnds);

    CollectScriptResult(&tool);

    EXPECT_EQ(clock_.Sleeps(), look.pauses);
    EXPECT_EQ(Marker(), look.collected ? "1\r\n" : "(none)");
    EXPECT_EQ(files_.Content(kOutputLog), look.collected ? "\r\n" : kUnfinishedLine);
    EXPECT_EQ(BoxTexts(), look.collected ? std::vector<std::string>{} : std::vector<std::string>{kUnfinishedBox});
}

INSTANTIATE_TEST_SUITE_P(Cases, EarlyLookTest,
                         ::testing::Values(
                             // The tool writes its output and ends 5 s in: read then, not at 30 s.
                             EarlyLook{"OutputAndEndTogether", 5s, 5s, {5s}, true},
                             // It had ended before the first pause began: the next look at once.
                             EarlyLook{"EndedBeforeThePause", 0s, 0s, {0s}, true},
                             // A tool that hands its work to a helper and ends at once: the helper's
                             // output is found at the 30 s look, as without the early one.
                             EarlyLook{"HelperWritesLater", 0s, 20s, {0s, 30s}, true},
                             EarlyLook{"EndedInTheSecondPause", 45s, 50s, {30s, 15s, 30s}, true},
                             // The tool ends without output: the report still comes after the
                             // first look at or past 310 s.
                             EarlyLook{"NoOutputEndedAtOnce", 0s, 1000s, Then({0s}, 11), false},
                             EarlyLook{"NoOutputEndedLate", 100s, 1000s, Then({30s, 30s, 30s, 10s}, 7), false}),
                         [](const ::testing::TestParamInfo<EarlyLook>& row) { return std::string(row.param.name); });

// Once the tool has ended without its output, a person at a terminal is told
// that the wait is hopeless, when the report comes, and how to stop it.
TEST_F(CollectScriptResultTest, OnATerminalAToolThatEndedWithoutOutputIsSaid) {
    waitLine_.visible = true;
    platform::FakeStartedProgram tool(clock_, 0s);

    CollectScriptResult(&tool);

    EXPECT_EQ(clock_.Elapsed(), 330s);
    const std::string hopeless =
        std::string(": the query tool has ended without writing ") + kToolOutput + "; Ctrl-C stops waiting";
    // The first pause ended at once, its countdown shown; then the tool's end
    // is known.
    ASSERT_GE(waitLine_.events.size(), 4u);
    EXPECT_EQ(waitLine_.events[0],
              std::string("show: Talmerin: next look in 30 s (attempt 2) for the query tool's output ") + kToolOutput);
    EXPECT_EQ(waitLine_.events[1], "erase");
    EXPECT_EQ(waitLine_.events[2], "show: Talmerin: report in 330 s, next look in 30 s" + hopeless);
    EXPECT_EQ(waitLine_.events[3], "show: Talmerin: report in 329 s, next look in 29 s" + hopeless);
    EXPECT_EQ(waitLine_.events[waitLine_.events.size() - 2],
              "show: Talmerin: report in 1 s, next look in 1 s" + hopeless);
    EXPECT_EQ(waitLine_.events.back(), "erase");
}

// A query tool still running when the wait gives up does not outlive the
// run: it is ended, and the report's line says so; one that ended is left
// alone.
struct ToolAtTheDeadline {
    const char* name;
    std::chrono::milliseconds toolEnds;
    bool endable;
    int ends;  // the calls of End
    std::string lineEnd;
};

void PrintTo(const ToolAtTheDeadline& c, std::ostream* os) { *os << c.name; }

class ToolAtTheDeadlineTest : public CollectScriptResultTest,
                              public ::testing::WithParamInterface<ToolAtTheDeadline> {};

TEST_P(ToolAtTheDeadlineTest, IsEndedWhenItStillRuns) {
    const ToolAtTheDeadline& c = GetParam();
    platform::FakeStartedProgram tool(clock_, c.toolEnds);
    tool.endable = c.endable;

    CollectScriptResult(&tool);

    EXPECT_EQ(tool.ends, c.ends);
    EXPECT_EQ(files_.Content(kOutputLog),
              "Open Script file('C:\\Setup\\Temp\\OutputFile.sql') Error: Unable to open file. Database may not be "
              "completed" +
                  c.lineEnd + "\r\n");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kUnfinishedBox});
    EXPECT_EQ(Marker(), "(none)");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolAtTheDeadlineTest,
    ::testing::Values(ToolAtTheDeadline{"StillRunning", 10000s, true, 1, ". The query tool, still running, was ended"},
                      ToolAtTheDeadline{"CannotBeEnded", 10000s, false, 1,
                                        ". The query tool, still running, could not be ended"},
                      ToolAtTheDeadline{"EndedDuringAPause", 100s, true, 0, ""}),
    [](const ::testing::TestParamInfo<ToolAtTheDeadline>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace modTalmerin
