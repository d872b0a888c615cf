#include "records/output_log.h"

#include <iterator>

#include "common/failure.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"
#include "records/records_test_fixture.h"

namespace modTalmerin {
namespace {

class OutputLogTest : public RecordsTest {
protected:
    void SetUp() override {
        // Has to come first: it resets RunSettings, which would wipe out the path set below.
        RecordsTest::SetUp();
        RunSettings.OutputFile = "C:\\output.log";
    }
};

TEST_F(OutputLogTest, EachWriteReplacesTheFileWithItsTextAndCrLf) {
    // Longer than the second text, so that a write without truncation would leave a tail behind.
    WriteOutputLog("Create Database : a long first report");
    WriteOutputLog("second");
    EXPECT_EQ(Bytes("output.log"), "second\r\n");
}

TEST_F(OutputLogTest, AnEmptyTextLeavesABareLineEnd) {
    Put("output.log", "left by an earlier run\r\n");
    WriteOutputLog("");
    EXPECT_EQ(Bytes("output.log"), "\r\n");
}

TEST_F(OutputLogTest, LineEndsInTheTextMakeSeveralLines) {
    WriteOutputLog("Msg 1\r\nMsg 2\r\nMsg 3");
    EXPECT_EQ(Bytes("output.log"), "Msg 1\r\nMsg 2\r\nMsg 3\r\n");
}

TEST_F(OutputLogTest, TheTextIsWrittenInTheCodePage) {
    WriteOutputLog("Base \xC3\xA9t\xC3\xA9 \xE2\x82\xAC");
    // The expected bytes come from ToCodePage, so the test holds for whichever code page that
    // function converts to.
    EXPECT_EQ(Bytes("output.log"), platform::ToCodePage("Base \xC3\xA9t\xC3\xA9 \xE2\x82\xAC") + "\r\n");
}

TEST_F(OutputLogTest, AMissingFolderIsAFailureThatSaysSo) {
    RunSettings.OutputFile = "C:\\no such folder\\output.log";
    try {
        WriteOutputLog("text");
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Number, 76);
        EXPECT_FALSE(SingledOut(failure.Number));
        // The path as handed to the system, then the system's own words.
        const std::string said = "Cannot write '" + platform::NativePath(RunSettings.OutputFile, root_) + "': ";
        // Only the beginning is compared, since the system's words differ between systems; the
        // length check below proves that some follow.
        EXPECT_EQ(failure.Description.substr(0, said.size()), said);
        EXPECT_GT(failure.Description.size(), said.size());
    }
    // The failed write must not have created the folder either.
    EXPECT_FALSE(std::filesystem::exists(root_ + "/no such folder"));
}

// On a full drive the log of an earlier run stays as it was, and no file of
// the write stays beside it.
TEST_F(OutputLogTest, AFailedWriteLeavesTheEarlierLogAsItWas) {
    Put("output.log", "earlier\r\n");
    platform::FaultyFileSystem faulty(*files_);
    platform::Current().files = &faulty;
    faulty.FillTheDrive();
    EXPECT_THROW(WriteOutputLog("text"), Failure);
    EXPECT_EQ(Bytes("output.log"), "earlier\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_), std::filesystem::directory_iterator()), 1);
}

// A folder that takes no new file: the log there is written as before.
TEST_F(OutputLogTest, AnOutputLogInAFolderThatTakesNoNewFileIsWrittenAsItIs) {
    Put("output.log", "earlier\r\n");
    platform::FaultyFileSystem faulty(*files_);
    platform::Current().files = &faulty;
    faulty.Fail(platform::FileOperation::Stage, RunSettings.OutputFile, 70);
    WriteOutputLog("text");
    EXPECT_EQ(Bytes("output.log"), "text\r\n");
}

TEST_F(OutputLogTest, AReadOnlyOutputLogIsAFailureAndKeepsItsContent) {
    Put("output.log", "earlier\r\n");
    MakeReadOnly("output.log");
    EXPECT_THROW(WriteOutputLog("text"), Failure);
    EXPECT_EQ(Bytes("output.log"), "earlier\r\n");
}

}  // namespace
}  // namespace modTalmerin
