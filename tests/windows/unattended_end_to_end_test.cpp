// talmerin.exe under wine against the stand-in, asked through the TALMERIN_*
// variables for an unattended install: no box comes up (a box that does is
// pressed and fails the test), the boxes are told on standard error, the
// exit status tells the outcome, the password comes from the environment,
// the wait for the query tool's output ends when asked. Without the
// variables every run is as the command line alone makes it.
#include <filesystem>
#include <string>

#include "tests/windows/windows_run.h"

namespace windowsrun {
namespace {

const char* const kDatabase = "Unattended Db";
const char* const kCleanScript = "create table items (id int)\r\ngo\r\ninsert into items values (1)\r\ngo\r\n";

class UnattendedRun : public WindowsRun {
protected:
    void SetUp() override {
        WindowsRun::SetUp();
        if (IsSkipped()) return;
        InstallQueryTool();
        if (DatabaseExists(kDatabase)) Query("master", std::string("DROP DATABASE [") + kDatabase + "]");
    }

    std::string AddCommand(const std::string& script, const std::string& password) {
        std::filesystem::create_directories(folder.file("setup sql"));
        testsupport::WriteFile(folder.file("setup sql/setup.sql"), script);
        std::string command = "/C a /T " + Path("") + " /I " + Path("setup sql\\setup.sql") + " /O " +
                              Path("setup.log") + " /N " + kDatabase + " /P C:\\Data /D 10 /L 5 /U " + server.login();
        return password.empty() ? command : command + " /W " + password;
    }
    std::string AddCommand(const std::string& script = kCleanScript) { return AddCommand(script, server.password()); }

    // The run to its end; every box that comes up fails the test.
    testsupport::ProcessResult RunUnattended(const std::string& argumentText, const testsupport::Environment& more) {
        testsupport::ProcessRun run;
        run.argv = {folder.file("bin/talmerin.exe")};
        run.rawArguments = argumentText;
        run.environment = more;
        run.timeoutSeconds = 600;
        auto started = std::async(std::launch::async, testsupport::RunProcess, run);
        while (started.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            if (std::optional<testsupport::SystemBox> box = testsupport::AnswerSystemBox(IDNO)) {
                ADD_FAILURE() << "a box came up: " << box->text;
            }
        }
        return started.get();
    }

    bool Marked() const { return testsupport::FileExists(MarkerPath()); }
    std::string OutputLog() const { return testsupport::ReadFile(folder.file("setup.log")); }
};

TEST_F(UnattendedRun, AReinstallDropsTheOldDatabaseOnlyWhenTold) {
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "TALMERIN_DROP_EXISTING=yes" : "unset");
        if (DatabaseExists(kDatabase)) Query("master", std::string("DROP DATABASE [") + kDatabase + "]");
        ASSERT_TRUE(Query("master", std::string("CREATE DATABASE [") + kDatabase + "]").ok);
        ASSERT_TRUE(Query(kDatabase, "create table old_table (a int)").ok);
        testsupport::Environment environment = {{"TALMERIN_BOXES", "log"}};
        if (drop) environment["TALMERIN_DROP_EXISTING"] = "yes";

        const testsupport::ProcessResult result = RunUnattended(AddCommand(), environment);

        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_NE(result.err.find("Talmerin - Question\nA database with the name 'Unattended Db' already exists"),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find(drop ? "Answered: Yes" : "Answered: No"), std::string::npos) << result.err;
        EXPECT_EQ(Marked(), drop);
        EXPECT_EQ(Query(kDatabase, "select * from old_table").ok, !drop);
        EXPECT_EQ(Query(kDatabase, "select * from items").ok, drop);
        if (!drop) {
            EXPECT_EQ(OutputLog(), "Drop Database : Database still exists\r\n");
        }
    }
}

TEST_F(UnattendedRun, TheExitStatusTellsTheOutcomeWhenAskedFor) {
    struct Case {
        const char* what;
        const char* script;
        bool complete;
        int outcome;
    };
    for (const bool asked : {true, false}) {
        for (const Case& c : {Case{"a clean add", kCleanScript, true, 0},
                              Case{"a failed add", "select * from missing_table\r\ngo\r\n", true, 1},
                              Case{"a usage message", kCleanScript, false, 2}}) {
            SCOPED_TRACE(std::string(c.what) + (asked ? ", asked for" : ", not asked for"));
            if (DatabaseExists(kDatabase)) Query("master", std::string("DROP DATABASE [") + kDatabase + "]");
            testsupport::Environment environment = {{"TALMERIN_BOXES", "log"}};
            if (asked) environment["TALMERIN_EXIT_STATUS"] = "outcome";

            const testsupport::ProcessResult result =
                RunUnattended(c.complete ? AddCommand(c.script) : "/C a /N MyDb", environment);

            EXPECT_EQ(result.exitStatus, asked ? c.outcome : 0) << result.err;
            EXPECT_EQ(Marked(), c.outcome == 0);
        }
    }
}

TEST_F(UnattendedRun, ThePasswordComesFromTheEnvironmentUnlessWIsGiven) {
    const testsupport::Environment right = {{"TALMERIN_BOXES", "log"}, {"TALMERIN_PASSWORD", server.password()}};
    ASSERT_EQ(RunUnattended(AddCommand(kCleanScript, ""), right).exitStatus, 0);
    EXPECT_TRUE(Marked()) << OutputLog();
    EXPECT_TRUE(Query(kDatabase, "select * from items").ok) << "the query tool logged in";

    Query("master", std::string("DROP DATABASE [") + kDatabase + "]");
    const testsupport::Environment wrong = {{"TALMERIN_BOXES", "log"}, {"TALMERIN_PASSWORD", "wrong"}};
    ASSERT_EQ(RunUnattended(AddCommand(), wrong).exitStatus, 0);
    EXPECT_TRUE(Marked()) << "/W wins: " << OutputLog();

    const testsupport::ProcessResult none = RunUnattended(AddCommand(kCleanScript, ""), {{"TALMERIN_BOXES", "log"}});
    EXPECT_NE(none.err.find("Talmerin - Warning"), std::string::npos) << "the usage message: " << none.err;
    EXPECT_FALSE(Marked());
}

// A script that takes 3 s: a wait of none gives up at the first look; the
// contract's waits for it.
TEST_F(UnattendedRun, TheWaitForTheToolsOutputEndsWhenAsked) {
    const std::string slowScript = "waitfor delay '00:00:03'\r\ngo\r\n";
    const testsupport::Environment none = {{"TALMERIN_BOXES", "log"}, {"TALMERIN_WAIT_SECONDS", "0"}};

    const testsupport::ProcessResult gaveUp = RunUnattended(AddCommand(slowScript), none);

    EXPECT_NE(gaveUp.err.find("Talmerin - Error\nDatabase may not be completed"), std::string::npos) << gaveUp.err;
    EXPECT_FALSE(Marked());
    EXPECT_NE(OutputLog().find("Error: Unable to open file. Database may not be completed"), std::string::npos);

    Query("master", std::string("DROP DATABASE [") + kDatabase + "]");
    ASSERT_EQ(RunUnattended(AddCommand(slowScript), {{"TALMERIN_BOXES", "log"}}).exitStatus, 0);
    EXPECT_TRUE(Marked()) << OutputLog();
}

TEST_F(UnattendedRun, AMalformedValueIsRefusedByNameWithNothingDone) {
    const testsupport::ProcessResult result =
        RunUnattended(AddCommand(), {{"TALMERIN_BOXES", "log"}, {"TALMERIN_WAIT_SECONDS", "5 minutes"}});

    EXPECT_NE(result.err.find("The environment variable TALMERIN_WAIT_SECONDS is not a whole number"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(DatabaseExists(kDatabase));
    EXPECT_FALSE(Marked());
}

}  // namespace
}  // namespace windowsrun
