#include "records/kill_log.h"

#include "common/failure.h"
#include "platform/paths.h"
#include "records/records_test_fixture.h"

namespace modTalmerin {
namespace {

struct CapCase {
    const char* name;
    std::size_t existingBytes;  // 0: no kill log yet
    bool keptBefore;            // whether the old content stays before the line
};

// Names the case in test output, instead of its bytes.
void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }

class KillLogCapTest : public RecordsTest, public ::testing::WithParamInterface<CapCase> {};

TEST_P(KillLogCapTest, AppendsTheLineAfterDeletingALogOverTheCap) {
    const std::string existing(GetParam().existingBytes, 'k');
    if (!existing.empty()) Put("Talmerin.log", existing);
    WriteKillLog("Killed session 53");
    EXPECT_EQ(Bytes("Talmerin.log"), (GetParam().keptBefore ? existing : "") + "Killed session 53\r\n");
}

INSTANTIATE_TEST_SUITE_P(Sizes, KillLogCapTest,
                         ::testing::Values(CapCase{"NoKillLogYet", 0, false}, CapCase{"Small", 10, true},
                                           CapCase{"Exactly64000", 64000, true}, CapCase{"Just64001", 64001, false},
                                           CapCase{"FarOver", 200000, false}),
                         [](const ::testing::TestParamInfo<CapCase>& row) { return std::string(row.param.name); });

TEST_F(RecordsTest, KillLogLinesAccumulate) {
    WriteKillLog("first");
    WriteKillLog("");
    WriteKillLog("third\r\nspread");
    EXPECT_EQ(Bytes("Talmerin.log"), "first\r\n\r\nthird\r\nspread\r\n");
}

// The cap cannot delete the log (in use): the line is appended all the same.
TEST_F(RecordsTest, AKillLogThatCannotBeDeletedIsAppendedTo) {
    platform::FaultyFileSystem faulty(*files_);
    faulty.Fail(platform::FileOperation::Remove, kKillLogPath, 70);
    platform::Current().files = &faulty;
    Put("Talmerin.log", std::string(64001, 'k'));
    WriteKillLog("line");
    EXPECT_EQ(Bytes("Talmerin.log"), std::string(64001, 'k') + "line\r\n");
}

// A folder in the way: its length cannot be read (ignored), and the append
// fails, which goes to the caller.
TEST_F(RecordsTest, AKillLogThatCannotBeWrittenIsAFailure) {
    std::filesystem::create_directory(root_ + "/Talmerin.log");
    try {
        WriteKillLog("line");
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_FALSE(SingledOut(failure.Number));
        const std::string said = "Cannot append to '" + platform::NativePath(kKillLogPath, root_) + "': ";
        EXPECT_EQ(failure.Description.substr(0, said.size()), said);
        EXPECT_GT(failure.Description.size(), said.size());
    }
}

}  // namespace
}  // namespace modTalmerin
