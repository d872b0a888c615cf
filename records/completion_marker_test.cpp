#include "records/completion_marker.h"

#include "common/failure.h"
#include "platform/paths.h"
#include "records/records_test_fixture.h"

namespace modTalmerin {
namespace {

#ifndef _WIN32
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

TEST_F(RecordsTest, AReadOnlyMarkerSurvivesClearingAndRefusesTheMark) {
    Put(kMarker, "1\r\n");
    MakeReadOnly(kMarker);
    ClearCompletionMarker();
    EXPECT_EQ(Bytes(kMarker), "1\r\n");
    try {
        MarkCompleted();
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_FALSE(SingledOut(failure.Number));
        EXPECT_NE(failure.Description.find("read-only"), std::string::npos) << failure.Description;
    }
    EXPECT_EQ(Bytes(kMarker), "1\r\n");
}

TEST_F(RecordsTest, AMarkerThatCannotBeWrittenIsAFailure) {
    std::filesystem::create_directory(root_ + "/" + kMarker);
    std::ofstream(root_ + "/" + kMarker + "/in-the-way") << "x";
    EXPECT_THROW(MarkCompleted(), Failure);
    ClearCompletionMarker();  // ignores that it cannot delete a folder
    EXPECT_TRUE(std::filesystem::exists(root_ + "/" + kMarker + "/in-the-way"));
}

}  // namespace
}  // namespace modTalmerin
