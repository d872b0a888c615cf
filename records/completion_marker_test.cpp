#include "records/completion_marker.h"

#include "common/failure.h"
#include "platform/program.h"
#include "records/records_test_fixture.h"

namespace modTalmerin {
namespace {

struct MarkerCase {
    const char* program;
    const char* marker;
};

class CompletionMarkerPathTest : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(CompletionMarkerPathTest, IsTheProgramsNameWithScsInItsFolder) {
    EXPECT_EQ(CompletionMarkerPathOf(GetParam().program), GetParam().marker);
}

INSTANTIATE_TEST_SUITE_P(Programs, CompletionMarkerPathTest,
                         ::testing::Values(MarkerCase{"D:\\Setup\\dbsetup.exe", "D:\\Setup\\dbsetup.scs"},
                                           MarkerCase{"C:\\dbsetup.exe", "C:\\dbsetup.scs"},
                                           MarkerCase{"D:\\Setup.d\\db.setup.exe", "D:\\Setup.d\\db.setup.scs"},
                                           MarkerCase{"D:\\Setup.d\\dbsetup", "D:\\Setup.d\\dbsetup.scs"},
                                           MarkerCase{"\\opt\\talmerin\\talmerin", "\\opt\\talmerin\\talmerin.scs"},
                                           MarkerCase{"\\talmerin", "\\talmerin.scs"}));

TEST(CompletionMarkerOfThisProgram, LiesBesideIt) {
    // records_test on POSIX, records_test.exe on Windows
    const std::string program = platform::ProgramFile();
    const std::size_t name = program.rfind('\\') + 1;
    const std::size_t dot = program.rfind('.');
    const std::string stem = dot != std::string::npos && dot >= name ? program.substr(0, dot) : program;
    EXPECT_EQ(CompletionMarkerPath(), stem + ".scs");
}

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
