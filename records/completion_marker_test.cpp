#include "records/completion_marker.h"

#include <iterator>

#include "common/failure.h"
#include "common/run_settings.h"
#include "platform/paths.h"
#include "records/output_log.h"
#include "records/records_test_fixture.h"

namespace modTalmerin {
namespace {

#ifndef _WIN32
// Works without the fixture, since it compares only the path and touches no marker file.
TEST(CompletionMarkerOfThisProgram, LiesBesideItAsItsBytes) {
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(platform::NativePath(CompletionMarkerPath()), program + ".scs");  // the test has no extension
}
#endif

TEST_F(RecordsTest, EachMarkCompletedAppendsTheLineOne) {
    MarkCompleted();
    EXPECT_EQ(Bytes(kMarker), "1\r\n");
    MarkCompleted();
    EXPECT_EQ(Bytes(kMarker), "1\r\n1\r\n");
}

TEST_F(RecordsTest, ClearingDeletesTheMarkerAndIgnoresItsAbsence) {
    Put(kMarker, "1\r\n");
    ClearCompletionMarker();
    EXPECT_EQ(Bytes(kMarker), "(none)");
    ClearCompletionMarker();
    EXPECT_EQ(Bytes(kMarker), "(none)");
}

// The marker is the program's own: a read-only one of an earlier run goes.
TEST_F(RecordsTest, AReadOnlyMarkerIsDeletedAllTheSame) {
    Put(kMarker, "1\r\n");
    MakeReadOnly(kMarker);
    EXPECT_EQ(ClearCompletionMarker(), std::nullopt);
    EXPECT_EQ(Bytes(kMarker), "(none)");
}

TEST_F(RecordsTest, AMarkerThatCannotBeDeletedOrWrittenIsReported) {
    std::filesystem::create_directory(root_ + "/" + kMarker);
    // The file inside keeps the folder from being empty, as an empty one could be removed by a
    // call that deletes folders too. The last line of the test checks that it is still there.
    std::ofstream(root_ + "/" + kMarker + "/in-the-way") << "x";
    EXPECT_THROW(MarkCompleted(), Failure);
    const std::optional<std::string> left = ClearCompletionMarker();
    // Stops the test here when there is no message, because the next line dereferences it.
    ASSERT_TRUE(left);
    EXPECT_NE(left->find(kMarker), std::string::npos) << *left;
    EXPECT_TRUE(std::filesystem::exists(root_ + "/" + kMarker + "/in-the-way"));
}

// On a full drive the marker is not left empty, which a caller would read
// as success, and no file of the write stays beside it.
TEST_F(RecordsTest, AMarkerThatCannotBeWrittenWholeIsNotThere) {
    platform::FaultyFileSystem faulty(*files_);
    platform::Current().files = &faulty;
    faulty.FillTheDrive();
    EXPECT_THROW(MarkCompleted(), Failure);
    EXPECT_FALSE(CompletionMarked());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_), std::filesystem::directory_iterator()), 0);
}

struct OtherRecordCase {
    const char* name;
    const char* outputFile;
    bool namesARecord;
};

// GoogleTest finds this by the type of its argument; without it a case would be printed as raw
// bytes.
void PrintTo(const OtherRecordCase& c, std::ostream* os) { *os << c.name; }

// Takes WithParamInterface instead of TestWithParam, because RecordsTest already derives from
// ::testing::Test and a second such base would be ambiguous.
class OutputLogNamesAnotherRecordTest : public RecordsTest, public ::testing::WithParamInterface<OtherRecordCase> {};

// The folder holds the kill log, a hard link to it ("hard.log") and a folder
// "sub"; the marker is not there, as after its deletion at the start.
TEST_P(OutputLogNamesAnotherRecordTest, ComparesTheFilesNotTheirSpelling) {
    Put("Talmerin.log", "Kill Process>\r\n");
    // A hard link is a second name for the same file, so comparing paths, even resolved ones,
    // would not find the match.
    std::filesystem::create_hard_link(root_ + "/Talmerin.log", root_ + "/hard.log");
    std::filesystem::create_directory(root_ + "/sub");
    RunSettings.OutputFile = GetParam().outputFile;
    EXPECT_EQ(OutputLogNamesAnotherRecord(), GetParam().namesARecord);
}

// The two cases in other folders share only the last part of their name with a record and must
// give false, so a comparison of bare file names would fail here.
INSTANTIATE_TEST_SUITE_P(Paths, OutputLogNamesAnotherRecordTest,
                         ::testing::Values(OtherRecordCase{"TheMarker", "c:\\records_test.scs", true},
                                           OtherRecordCase{"TheMarkerAnotherWay", "c:\\sub\\..\\records_test.scs",
                                                           true},
                                           OtherRecordCase{"TheKillLog", "c:\\Talmerin.log", true},
                                           OtherRecordCase{"AHardLinkToTheKillLog", "c:\\hard.log", true},
                                           OtherRecordCase{"AnotherFile", "c:\\setup.log", false},
                                           OtherRecordCase{"ANameInAnotherFolder", "c:\\sub\\Talmerin.log", false},
                                           OtherRecordCase{"AMissingFolder", "c:\\missing\\records_test.scs", false}));

#ifdef _WIN32
TEST_F(RecordsTest, OutputLogNamesAnotherRecordAsTheSystemComparesNames) {
    // Differs from the marker's name only in case, which Windows ignores in file names.
    RunSettings.OutputFile = "c:\\RECORDS_TEST.SCS";
    EXPECT_TRUE(OutputLogNamesAnotherRecord());
}
#else
// A symlink that would create the marker when written through.
TEST_F(RecordsTest, OutputLogNamesAnotherRecordThroughASymlink) {
    // The target is relative, so it resolves in the link's own folder, root_. No marker exists
    // there yet, so the link points to a missing file and must still count as the marker.
    std::filesystem::create_symlink(kMarker, root_ + "/link.log");
    RunSettings.OutputFile = "c:\\link.log";
    EXPECT_TRUE(OutputLogNamesAnotherRecord());
    RunSettings.OutputFile = "c:\\TALMERIN.LOG";  // another name here
    EXPECT_FALSE(OutputLogNamesAnotherRecord());
}
#endif

}  // namespace
}  // namespace modTalmerin
