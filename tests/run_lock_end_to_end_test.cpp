// Two runs of one program at the same time, each in a private root
// (tests/talmerin_run.h): the one that started first owns the records
// (the marker beside the program, the query tool's output), and the second
// shows its box and does nothing else, in either order of an add and a
// remove.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/standin_harness.h"
#include "tests/talmerin_run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::Windows;

const char* const kAnotherRun = "Talmerin - Error\nAnother run of this program is in progress. Nothing has been done.";
const char* const kEarlierLog = "an earlier run's line\r\n";

class TwoRuns : public testsupport::TalmerinRun {
protected:
    void SetUp() override {
        TalmerinRun::SetUp();
        if (IsSkipped()) return;
        PrepareAdds();
        for (const char* log : {"add.log", "remove.log"}) testsupport::WriteFile(folder.file(log), kEarlierLog);
    }

    std::vector<std::string> Add(const std::string& script) const {
        testsupport::WriteFile(folder.file("setup.sql"), script);
        return AddArguments("Added", folder.file("add.log"));
    }
    std::vector<std::string> Remove() const {
        return {"/C", "r",
                "/T", Windows(folder.file("temp")),
                "/O", Windows(folder.file("remove.log")),
                "/N", "Removed",
                "/U", server.login(),
                "/W", server.password()};
    }

    std::future<testsupport::ProcessResult> Start(const std::vector<std::string>& arguments) {
        return std::async(std::launch::async, [this, arguments] { return Run(arguments); });
    }
};

// The add holds the program while its script runs; a remove started then
// stops with its box: the database it names stays, its output log and the
// add's marker are untouched.
TEST_F(TwoRuns, ARemoveBesideARunningAddDoesNothing) {
    CreateDatabase("[Removed]");
    auto add = Start(Add("WAITFOR DELAY '00:00:03'\r\ngo\r\ncreate table made (a int)\r\ngo\r\n"));
    WaitForStatement("WAITFOR");

    const testsupport::ProcessResult remove = Run(Remove());
    const testsupport::ProcessResult added = add.get();

    ASSERT_EQ(remove.exitStatus, 0) << remove.err;
    EXPECT_EQ(remove.err, std::string("\n") + kAnotherRun + "\n[OK] Press Enter to go on. \n");
    EXPECT_TRUE(DatabaseExists("'Removed'"));
    EXPECT_EQ(ReadFile(folder.file("remove.log")), kEarlierLog);
    ASSERT_EQ(added.exitStatus, 0) << added.err;
    EXPECT_EQ(ReadFile(MarkerPath()), "1\r\n") << added.err;
    EXPECT_EQ(ReadFile(folder.file("add.log")), "\r\n");
}

// The remove holds the program (its look for the database is slow); an
// add started then stops with its box and creates nothing, and the marker
// is the remove's.
TEST_F(TwoRuns, AnAddBesideARunningRemoveDoesNothing) {
    TALMERIN_SKIP_UNLESS_STANDIN();  // its delay
    CreateDatabase("[Removed]");
    server.setFaults({testsupport::Fault::Delay("where name = N'Removed'", 3)});
    auto remove = Start(Remove());
    WaitForStatement("where name = N'Removed'");

    const testsupport::ProcessResult add = Run(Add("create table made (a int)\r\ngo\r\n"));
    const testsupport::ProcessResult removed = remove.get();

    ASSERT_EQ(add.exitStatus, 0) << add.err;
    EXPECT_EQ(add.err, std::string("\n") + kAnotherRun + "\n[OK] Press Enter to go on. \n");
    EXPECT_FALSE(DatabaseExists("'Added'"));
    EXPECT_EQ(ReadFile(folder.file("add.log")), kEarlierLog);
    EXPECT_TRUE(fs::is_empty(folder.file("temp")));
    ASSERT_EQ(removed.exitStatus, 0) << removed.err;
    EXPECT_FALSE(DatabaseExists("'Removed'"));
    EXPECT_EQ(ReadFile(MarkerPath()), "1\r\n");
}

}  // namespace
