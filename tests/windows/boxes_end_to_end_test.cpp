// talmerin.exe under wine against the stand-in, its message boxes read and
// answered through the windows themselves. The boxes are found by their
// title, so these tests take turns.
#include <filesystem>
#include <string>
#include <vector>

#include "app/usage_message.h"
#include "tests/windows/windows_run.h"

namespace windowsrun {
namespace {

using testsupport::ClientSession;
using testsupport::SystemBox;

const char* const kKillLog = "c:\\Talmerin.log";

class BoxesRun : public WindowsRun {
protected:
    // The one server outlives each test: no database of an earlier one stays.
    void SetUp() override {
        WindowsRun::SetUp();
        for (const char* name : {"My Db", "Old Db"}) {
            if (!IsSkipped() && DatabaseExists(name)) Query("master", "DROP DATABASE [" + std::string(name) + "]");
        }
    }
    std::string RemoveCommand(const std::string& database) const {
        return "/C r /T " + Path("") + " /O " + Path("setup.log") + " /N " + database + " /U " + server.login() +
               " /W " + server.password();
    }
    std::string AddCommand() const {
        return "/C a /T " + Path("") + " /I " + Path("setup sql\\setup.sql") + " /O " + Path("setup.log") +
               " /N My Db /P C:\\Data /D 10 /L 5 /U " + server.login() + " /W " + server.password();
    }
    void MakeDatabase(const std::string& name) { ASSERT_TRUE(Query("master", "CREATE DATABASE [" + name + "]").ok); }
    void PutScript(const std::string& script) {
        std::filesystem::create_directories(folder.file("setup sql"));
        testsupport::WriteFile(folder.file("setup sql/setup.sql"), script);
    }
};

TEST_F(BoxesRun, TheUsageBoxIsTheWarningWithItsTextAndOneButton) {
    testsupport::WriteFile(MarkerPath(), "1\r\n");  // an earlier run's

    auto run = Start("/C a /N MyDb");
    const SystemBox box = AnswerBox(run, IDOK);
    FinishWithoutBoxes(run);

    EXPECT_EQ(box.title, "Talmerin");
    EXPECT_EQ(box.text, modTalmerin::UsageText());
    EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
}

TEST_F(BoxesRun, RemovingAMissingDatabaseShowsNothingAndMarks) {
    auto run = Start(RemoveCommand("Nowhere Db"));
    FinishWithoutBoxes(run);

    EXPECT_EQ(testsupport::ReadFile(MarkerPath()), "1\r\n");
}

TEST_F(BoxesRun, RemovingADatabaseInUseEndsTheSessionLogsItAndDrops) {
    MakeDatabase("Old Db");
    ClientSession holder(server, "Old Db", "holder");
    std::filesystem::remove(kKillLog);

    auto run = Start(RemoveCommand("Old Db"));
    FinishWithoutBoxes(run);

    // sp_who gives the host name in its 128 characters, and so does the log.
    std::string host = "holder";
    host.resize(128, ' ');
    EXPECT_EQ(testsupport::ReadFile(kKillLog),
              "Kill Process>DBName:Old Db Host:" + host + " User:" + server.login() + "\r\n");
    EXPECT_FALSE(holder.alive());
    EXPECT_FALSE(DatabaseExists("Old Db"));
    EXPECT_EQ(testsupport::ReadFile(MarkerPath()), "1\r\n");
}

TEST_F(BoxesRun, AnAddAnsweredNoAtTheQuestionLeavesTheDatabase) {
    MakeDatabase("My Db");
    PutScript("create table items (id int)\r\ngo\r\n");
    InstallQueryTool();

    auto run = Start(AddCommand());
    const SystemBox box = AnswerBox(run, IDNO);
    FinishWithoutBoxes(run);

    EXPECT_EQ(box.title, "Talmerin");
    EXPECT_EQ(box.text,
              "A database with the name 'My Db' already exists in the SQL server.\r\n"
              "To continue the installation must delete the existing database before it can create a new one.\r\n"
              "\r\n"
              "Are you sure you want to delete the existing 'My Db'?\r\n"
              "If you choose No the installation will not be able to continue.");
    EXPECT_EQ(box.buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(box.defaultButton, IDYES);
    EXPECT_EQ(testsupport::ReadFile(folder.file("setup.log")), "Drop Database : Database still exists\r\n");
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
    EXPECT_TRUE(DatabaseExists("My Db"));
}

// The query tool is started through the shell, found beside talmerin.exe;
// the collection finds its output at the look that the tool's end brings
// forward, long before the one 30 seconds on.
TEST_F(BoxesRun, ACleanAddCreatesTheDatabaseRunsTheScriptThroughIsqlwAndMarks) {
    PutScript("create table items (id int, name varchar(20))\r\ngo\r\ninsert into items values (1, 'one')\r\ngo\r\n");
    InstallQueryTool();

    const auto start = std::chrono::steady_clock::now();
    auto run = Start(AddCommand());
    FinishWithoutBoxes(run);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

    EXPECT_EQ(testsupport::ReadFile(MarkerPath()), "1\r\n");
    EXPECT_EQ(testsupport::ReadFile(folder.file("setup.log")), "\r\n");
    EXPECT_TRUE(DatabaseExists("My Db"));
    if (!server.dataRoot().empty()) {
        EXPECT_TRUE(testsupport::FileExists(server.serverPath("C:\\Data\\My Dbdat.mdf")));
        EXPECT_TRUE(testsupport::FileExists(server.serverPath("C:\\Data\\My Dblog.ldf")));
    }
    EXPECT_EQ(Query("My Db", "select name from items").rows, (std::vector<std::vector<std::string>>{{"one"}}));
}

// The query tool's command line is in the ANSI code page, which has no
// omega: the add stops before anything is sent, and says why.
TEST_F(BoxesRun, AnAddWhoseNameTheQueryToolCannotBeGivenStopsBeforeTheServer) {
    const std::string name = "\xCE\xA9 Db";
    if (DatabaseExists(name)) Query("master", "DROP DATABASE [" + name + "]");
    PutScript("create table items (id int)\r\ngo\r\n");
    InstallQueryTool();
    std::string command = AddCommand();
    command.replace(command.find("/N My Db"), 8, "/N " + name);

    auto run = Start(command);
    const SystemBox box = AnswerBox(run, IDOK);
    FinishWithoutBoxes(run);

    const std::string reason =
        "The query tool cannot be given the database name (/N): it has characters the system's code page cannot hold";
    EXPECT_EQ(box.text, reason);
    EXPECT_EQ(testsupport::ReadFile(folder.file("setup.log")), "Create Database Error: " + reason + "\r\n");
    EXPECT_FALSE(DatabaseExists(name));
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
}

// The install script is the query tool's own output file, the one or the
// other spelled in the device namespace: it is neither deleted nor run.
TEST_F(BoxesRun, AnInstallScriptThatIsTheToolsOutputByAnySpellingStays) {
    const std::string script = "create table items (id int)\r\ngo\r\n";
    std::filesystem::create_directories(folder.file("tmp2"));
    testsupport::WriteFile(folder.file("tmp2/OutputFile.sql"), script);
    InstallQueryTool();
    const std::string device = "\\\\.\\";
    for (const auto& [temp, input] : {std::pair{Path("tmp2"), device + Path("tmp2\\OutputFile.sql")},
                                      std::pair{device + Path("tmp2"), Path("tmp2\\OutputFile.sql")}}) {
        if (DatabaseExists("My Db")) Query("master", "DROP DATABASE [My Db]");
        std::string command = AddCommand();
        command.replace(command.find("/T "), 3 + Path("").size(), "/T " + temp);
        command.replace(command.find("/I "), 3 + Path("setup sql\\setup.sql").size(), "/I " + input);

        auto run = Start(command);
        const SystemBox box = AnswerBox(run, IDOK);
        FinishWithoutBoxes(run);

        EXPECT_EQ(box.text, "An error occured - Unable to complete the database setup") << command;
        EXPECT_EQ(testsupport::ReadFile(folder.file("tmp2/OutputFile.sql")), script) << command;
        EXPECT_FALSE(testsupport::FileExists(MarkerPath())) << command;
    }
}

}  // namespace
}  // namespace windowsrun
