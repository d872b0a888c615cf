// The built talmerin against the stand-in: remove from end to end, and the
// drop question of add answered by the end of input, each run in a private
// root (tests/talmerin_run.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/standin_harness.h"
#include "tests/talmerin_run.h"

namespace {

using testsupport::ClientSession;
using testsupport::Host;
using testsupport::TalmerinRun;
using testsupport::Windows;

// Two sessions sit in the database to be removed and a third in master, so the test tells ending
// the sessions of that one database from ending every session on the server.
TEST_F(TalmerinRun, RemoveEndsTheSessionsDropsAndLeavesTheMarker) {
    CreateDatabase("[MyDb]");
    ClientSession first(server, "MyDb", "hostA");
    ClientSession second(server, "MyDb", "hostB");
    ClientSession bystander(server, "master", "hostC");

    const testsupport::ProcessResult result = Run(RemoveArguments("MyDb"));

    // A zero status alone does not mean success: runs further down that stop early also end with
    // 0. The marker file holding "1" is what tells a completed run.
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(testsupport::ReadFile(MarkerPath()), "1\r\n");
    const std::string user = " User:" + server.login() + "\r\n";
    // The kill log is expected in ascending order of session id, and the test does not assume
    // which session got the lower one. With ids 52 for hostA and 51 for hostB, the hostB line has
    // to come first.
    const bool firstListedFirst = first.spid() < second.spid();
    const std::string lineA = "Kill Process>DBName:MyDb Host:" + Host("hostA") + user;
    const std::string lineB = "Kill Process>DBName:MyDb Host:" + Host("hostB") + user;
    // The whole file is compared, so a line for the bystander or a repeated line fails here too.
    EXPECT_EQ(KillLog(), firstListedFirst ? lineA + lineB : lineB + lineA);
    EXPECT_FALSE(first.alive());
    EXPECT_FALSE(second.alive());
    EXPECT_TRUE(bystander.alive());
    EXPECT_FALSE(DatabaseExists("'MyDb'"));
    EXPECT_FALSE(testsupport::FileExists(OutputLogPath())) << "a remove that succeeds writes no output log";
}

TEST_F(TalmerinRun, RemoveAppendsToAKillLogOfEarlierRuns) {
    testsupport::WriteFile(Root() + "/Talmerin.log", "Kill Process>DBName:Old Host:h User:u\r\n");
    // The name holds a quote to try the quoting. Inside brackets it stands as it is, while in the
    // string literal of the last check it has to be doubled.
    CreateDatabase("[O'Brien]");
    ClientSession user(server, "O'Brien", "hostA");

    const testsupport::ProcessResult result = Run(RemoveArguments("O'Brien"));

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // The earlier line must come first and unchanged, which fails if the run truncates the log or
    // writes from its start.
    EXPECT_EQ(KillLog(),
              "Kill Process>DBName:Old Host:h User:u\r\n"
              "Kill Process>DBName:O'Brien Host:" +
                  Host("hostA") + " User:" + server.login() + "\r\n");
    EXPECT_TRUE(testsupport::FileExists(MarkerPath()));
    EXPECT_FALSE(DatabaseExists("'O''Brien'"));
}

TEST_F(TalmerinRun, RemoveOfAMissingDatabaseLeavesTheMarker) {
    const testsupport::ProcessResult result = Run(RemoveArguments("NoSuchDb"));

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // The marker stands for a run that completed, not for a drop that took place, so a name the
    // server does not know still leaves one.
    EXPECT_EQ(testsupport::ReadFile(MarkerPath()), "1\r\n");
    EXPECT_FALSE(testsupport::FileExists(Root() + "/Talmerin.log"));
}

TEST_F(TalmerinRun, RefusedLoginIsReportedWithoutMarker) {
    std::vector<std::string> arguments = RemoveArguments("MyDb");
    // This relies on RemoveArguments putting the password last. If another value ended the list,
    // that one would be replaced and the login would not be refused.
    arguments.back() = "wrong";
    CreateDatabase("[MyDb]");

    const testsupport::ProcessResult result = Run(arguments);

    // The boxes appear on the terminal's error stream.
    EXPECT_NE(result.err.find("Login failed for user or General network error. Check your network documentation."),
              std::string::npos)
        << result.err;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test; the rest of the message is left open.
    EXPECT_EQ(testsupport::ReadFile(OutputLogPath()).rfind("Open Connection Error: ", 0), 0u);
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
    EXPECT_TRUE(DatabaseExists("'MyDb'"));
}

// No person answers the drop question: the end of input is a No.
TEST_F(TalmerinRun, AddQuestionAtEndOfInputKeepsTheDatabase) {
    CreateDatabase("[MyDb]");
    // The open session shows that a No spares the connected users as well as the database: the
    // question has to come before any session is ended.
    ClientSession user(server, "MyDb", "hostA");

    const testsupport::ProcessResult result = Run({"/C", "a",
                                                   "/T", Windows(folder.path()),
                                                   "/I", Windows(folder.file("setup.sql")),
                                                   "/O", Windows(OutputLogPath()),
                                                   "/N", "MyDb",
                                                   "/P", "C:\\Data",
                                                   "/D", "10",
                                                   "/L", "5",
                                                   "/U", server.login(),
                                                   "/W", server.password()});

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("A database with the name 'MyDb' already exists in the SQL server."), std::string::npos)
        << result.err;
    EXPECT_EQ(testsupport::ReadFile(OutputLogPath()), "Drop Database : Database still exists\r\n");
    EXPECT_TRUE(user.alive());
    EXPECT_TRUE(DatabaseExists("'MyDb'"));
    EXPECT_FALSE(testsupport::FileExists(Root() + "/Talmerin.log"));
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
}

// Started with standard output and error closed, the run's first files
// would take their numbers: the server connection would receive the drop
// question as standard error, and the run would stall. The streams get the
// null device instead; the question is answered Yes and the run goes on.
TEST_F(TalmerinRun, ClosedStandardStreamsNeitherStallNorReachTheServer) {
    if (!server.isReal()) std::filesystem::create_directories(server.serverPath("C:\\Data"));
    CreateDatabase("[MyDb]");
    ClientSession user(server, "MyDb", "hostA");
    // No query tool, whatever the machine has installed: the run ends at its
    // launch.
    environment["PATH"] = folder.file("empty-path");
    // The shell takes the first word after its script as $0 and the rest as "$@", so Program()
    // must directly follow the script. With exec the tool replaces the shell, inherits the closed
    // streams 1 and 2, and gives its own exit status to the run.
    std::vector<std::string> arguments = {"-c",
                                          "exec \"$0\" \"$@\" 1>&- 2>&-",
                                          Program(),
                                          "/C",
                                          "a",
                                          "/T",
                                          Windows(folder.path()),
                                          "/I",
                                          Windows(folder.file("setup.sql")),
                                          "/O",
                                          Windows(OutputLogPath()),
                                          "/N",
                                          "MyDb",
                                          "/P",
                                          "C:\\Data",
                                          "/D",
                                          "10",
                                          "/L",
                                          "5",
                                          "/U",
                                          server.login(),
                                          "/W",
                                          server.password()};

    // Standard input stays open and carries the answer, although the question itself can be seen
    // nowhere.
    const testsupport::ProcessResult result = Run(arguments, "yes\n", "/bin/sh");

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(user.alive());
    EXPECT_NE(KillLog().find("Kill Process>DBName:MyDb Host:" + Host("hostA")), std::string::npos) << KillLog();
    // This line shows how far the run got: past the question and up to launching the query tool,
    // which the PATH set above keeps from being found.
    EXPECT_EQ(testsupport::ReadFile(OutputLogPath()),
              "InitDatabase (Build tables\\triggers\\views..) Error : Unable to run script\r\n");
    // The name alone does not tell the old database from a new one; the ended session and the log
    // line above show that the run went past the question.
    EXPECT_TRUE(DatabaseExists("'MyDb'"));
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
}

}  // namespace
