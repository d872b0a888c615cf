// Two runs of one talmerin.exe at the same time under wine: the one that
// started first owns the records, and the second shows its box and does
// nothing else, an add first or a remove first.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/one_run_at_a_time.h"
#include "tests/windows/windows_run.h"

namespace windowsrun {
namespace {

using testsupport::SystemBox;

const char* const kEarlierLog = "an earlier run's line\r\n";

class TwoRuns : public WindowsRun {
protected:
    void SetUp() override {
        WindowsRun::SetUp();
        if (IsSkipped()) return;
        InstallQueryTool();
        for (const char* name : {"Added", "Removed"}) {
            if (DatabaseExists(name)) Query("master", std::string("DROP DATABASE [") + name + "]");
        }
        for (const char* log : {"add.log", "remove.log"}) testsupport::WriteFile(folder.file(log), kEarlierLog);
    }
    std::string AddCommand(const std::string& script) const {
        testsupport::WriteFile(folder.file("setup.sql"), script);
        return "/C a /T " + Path("") + " /I " + Path("setup.sql") + " /O " + Path("add.log") +
               " /N Added /P C:\\Data /D 10 /L 5 /U " + server.login() + " /W " + server.password();
    }
    std::string RemoveCommand(const std::string& password) const {
        return "/C r /T " + Path("") + " /O " + Path("remove.log") + " /N Removed /U " + server.login() + " /W " +
               password;
    }
    // Both runs to their ends, every box answered OK; the boxes' texts.
    std::vector<std::string> Boxes(std::future<testsupport::ProcessResult>& first,
                                   std::future<testsupport::ProcessResult>& second) {
        std::vector<std::string> texts;
        auto ended = [](std::future<testsupport::ProcessResult>& run) {
            return run.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready;
        };
        while (!ended(first) || !ended(second)) {
            if (std::optional<SystemBox> box = testsupport::AnswerSystemBox(IDOK)) texts.push_back(box->text);
        }
        EXPECT_EQ(first.get().exitStatus, 0);
        EXPECT_EQ(second.get().exitStatus, 0);
        std::sort(texts.begin(), texts.end());
        return texts;
    }
};

// The add holds the program while its script waits; a remove started then
// shows its box alone, and the database it names stays.
TEST_F(TwoRuns, ARemoveBesideARunningAddDoesNothing) {
    Query("master", "CREATE DATABASE [Removed]");
    auto add = Start(AddCommand("WAITFOR DELAY '00:00:06'\r\ngo\r\ncreate table made (a int)\r\ngo\r\n"));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    auto remove = Start(RemoveCommand(server.password()));

    EXPECT_EQ(Boxes(add, remove), std::vector<std::string>{modTalmerin::kAnotherRunText});
    EXPECT_TRUE(DatabaseExists("Removed"));
    EXPECT_EQ(testsupport::ReadFile(folder.file("remove.log")), kEarlierLog);
    EXPECT_EQ(testsupport::ReadFile(MarkerPath()), "1\r\n");
    EXPECT_EQ(testsupport::ReadFile(folder.file("add.log")), "\r\n");
}

// The remove holds the program while its failure's box is up; an add
// started then shows its box and creates nothing.
TEST_F(TwoRuns, AnAddBesideARunningRemoveDoesNothing) {
    auto remove = Start(RemoveCommand("wrong"));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    auto add = Start(AddCommand("create table made (a int)\r\ngo\r\n"));
    std::this_thread::sleep_for(std::chrono::seconds(2));

    const std::vector<std::string> boxes = Boxes(remove, add);

    ASSERT_EQ(boxes.size(), 2U);
    EXPECT_EQ(boxes[0], modTalmerin::kAnotherRunText);
    EXPECT_NE(boxes[1].find("Login failed"), std::string::npos) << boxes[1];
    EXPECT_FALSE(DatabaseExists("Added"));
    EXPECT_EQ(testsupport::ReadFile(folder.file("add.log")), kEarlierLog);
    EXPECT_EQ(testsupport::ReadFile(folder.file("remove.log")).rfind("Open Connection Error: ", 0), 0U);
}

}  // namespace
}  // namespace windowsrun
