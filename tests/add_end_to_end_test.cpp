// The built talmerin and isqlw against the stand-in: add from end to end.
//
// Both programs are copied into the test's folder, the query tool beside the
// setup tool as they are installed, so that the completion marker lands there
// too. The databases made here have no other sessions, so no run writes the
// kill log. A run that starts the query tool waits for it by design: the
// collection looks for the tool's output at once, which is too early, and
// again 30 seconds later.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/standin_harness.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ClientSession;

const char* const kScriptErrorBox = "An error occured - Unable to complete the database setup";

std::string Windows(const std::string& native) {
    std::string path = native;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

class AddRun : public testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::FileExists(testsupport::TalmerinProgram()) ||
            !testsupport::FileExists(testsupport::QueryToolProgram())) {
            GTEST_SKIP() << "talmerin or isqlw is not built";
        }
        // The server's folders: its own for databases made without file
        // clauses, and the one the runs name.
        if (!server.isReal()) {
            fs::create_directories(server.serverPath("C:\\var\\opt\\mssql\\data"));
            fs::create_directories(server.serverPath("C:\\Data"));
        }
        fs::create_directories(folder.file("bin"));
        fs::create_directories(folder.file("setup sql"));
        fs::copy_file(testsupport::TalmerinProgram(), folder.file("bin/talmerin"));
    }

    void InstallQueryTool() { fs::copy_file(testsupport::QueryToolProgram(), folder.file("bin/isqlw")); }

    std::string MarkerPath() const { return folder.file("bin/talmerin.scs"); }
    std::string OutputLogPath() const { return folder.file("setup.log"); }
    std::string ToolOutputPath() const { return folder.file("OutputFile.sql"); }

    testsupport::ProcessResult Add(const std::string& script, const std::string& answers = "") {
        return testsupport::RunProcess(AddCommand(script, answers));
    }

    testsupport::ProcessRun AddCommand(const std::string& script, const std::string& answers = "") {
        testsupport::WriteFile(folder.file("setup sql/setup.sql"), script);
        testsupport::ProcessRun run;
        run.argv = {folder.file("bin/talmerin"),
                    "/C",
                    "a",
                    "/T",
                    Windows(folder.path()),
                    "/I",
                    Windows(folder.file("setup sql/setup.sql")),
                    "/O",
                    Windows(OutputLogPath()),
                    "/N",
                    "My Db",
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
        run.environment = server.clientEnvironment();
        run.environment["PATH"] = "/usr/bin:/bin";  // no isqlw but the one beside talmerin
        run.stdinText = answers;
        run.timeoutSeconds = 200;
        return run;
    }

    ClientSession::Result Query(const std::string& database, const std::string& sql) {
        ClientSession session(server, database, "checker");
        return session.execute(sql);
    }

    bool DatabaseExists() {
        return !Query("master", "select name from sysdatabases where name = 'My Db'").rows.empty();
    }

    void MakeExistingDatabase() {
        ASSERT_TRUE(Query("master", "CREATE DATABASE [My Db]").ok);
        ASSERT_TRUE(Query("My Db", "create table old_table (a int)").ok);
    }

    testsupport::TempFolder folder;
    testsupport::StandIn server;
};

const char* const kCleanScript =
    "create table items (id int, name varchar(20))\r\ngo\r\n"
    "insert into items values (1, 'one')\r\nPRINT 'filled'\r\nGO\r\n";

TEST_F(AddRun, CleanAddCreatesRunsAndMarks) {
    InstallQueryTool();

    const testsupport::ProcessResult result = Add(kCleanScript);

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(testsupport::ReadFile(MarkerPath()), "1\r\n");
    EXPECT_EQ(testsupport::ReadFile(OutputLogPath()), "\r\n");
    EXPECT_EQ(result.err.find(kScriptErrorBox), std::string::npos) << result.err;
    EXPECT_TRUE(DatabaseExists());
    if (!server.isReal()) {
        EXPECT_TRUE(fs::exists(server.serverPath("C:\\Data\\My Dbdat.mdf")));
        EXPECT_TRUE(fs::exists(server.serverPath("C:\\Data\\My Dblog.ldf")));
    }
    EXPECT_EQ(Query("My Db", "select name from items").rows, (std::vector<std::vector<std::string>>{{"one"}}));
    EXPECT_NE(testsupport::ReadFile(ToolOutputPath()).find("filled"), std::string::npos);
}

TEST_F(AddRun, AScriptErrorIsShownAndLoggedWithoutMarker) {
    InstallQueryTool();

    const testsupport::ProcessResult result = Add("select * from missing_table\r\ngo\r\n");

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find(kScriptErrorBox), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("see file: " + Windows(OutputLogPath())), std::string::npos) << result.err;
    const std::string log = testsupport::ReadFile(OutputLogPath());
    EXPECT_EQ(log.rfind("Msg 208 Level 16 State 1 Server ", 0), 0u) << log;
    EXPECT_NE(log.find("missing_table"), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - 6), "\r\n\r\n\r\n") << log;
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
}

TEST_F(AddRun, EveryErrorOfABatchIsLogged) {
    TALMERIN_SKIP_UNLESS_STANDIN();  // the stand-in's server name
    InstallQueryTool();

    const testsupport::ProcessResult result =
        Add("raiserror('first',16,1)\r\nprint 'after'\r\nraiserror('second',16,1)\r\nselect 5 as five\r\ngo\r\n");

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find(kScriptErrorBox), std::string::npos) << result.err;
    const std::string log = testsupport::ReadFile(OutputLogPath());
    EXPECT_EQ(log,
              "Msg 50000 Level 16 State 1 Server TALMERIN Line 1 first after "
              "Msg 50000 Level 16 State 1 Server TALMERIN Line 3 second five ----------- 5  (1 row affected) "
              "\r\n\r\n\r\n");
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
}

TEST_F(AddRun, AnExistingDatabaseAnsweredYesIsMadeAnew) {
    MakeExistingDatabase();
    InstallQueryTool();

    const testsupport::ProcessResult result = Add(kCleanScript, "y\n");

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("A database with the name 'My Db' already exists in the SQL server."), std::string::npos)
        << result.err;
    EXPECT_EQ(testsupport::ReadFile(MarkerPath()), "1\r\n");
    EXPECT_EQ(testsupport::ReadFile(OutputLogPath()), "\r\n");
    EXPECT_FALSE(Query("My Db", "select * from old_table").ok);
    EXPECT_EQ(Query("My Db", "select name from items").rows, (std::vector<std::vector<std::string>>{{"one"}}));
}

TEST_F(AddRun, AnExistingDatabaseAnsweredNoIsLeftAndNothingRuns) {
    MakeExistingDatabase();
    InstallQueryTool();

    const testsupport::ProcessResult result = Add(kCleanScript, "n\n");

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(testsupport::ReadFile(OutputLogPath()), "Drop Database : Database still exists\r\n");
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
    EXPECT_FALSE(testsupport::FileExists(ToolOutputPath()));
    EXPECT_TRUE(Query("My Db", "select * from old_table").ok);
}

TEST_F(AddRun, AMissingQueryToolIsReportedAtOnce) {
    const testsupport::ProcessResult result = Add(kCleanScript);

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find(kScriptErrorBox), std::string::npos) << result.err;
    EXPECT_EQ(testsupport::ReadFile(OutputLogPath()),
              "InitDatabase (Build tables\\triggers\\views..) Error : Unable to run script\r\n");
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
    EXPECT_TRUE(DatabaseExists());
}

// A shell's command line that runs the arguments as they are.
std::string ShellCommand(const std::vector<std::string>& argv) {
    std::string command;
    for (const std::string& argument : argv) {
        if (!command.empty()) command += ' ';
        command += '\'';
        for (char c : argument) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += '\'';
    }
    return command;
}

// The rows a terminal shows after the bytes: a carriage return goes back to
// the row's start, a line feed to the next row, and every other byte
// overwrites the cell under the cursor.
std::vector<std::string> Screen(const std::string& bytes) {
    std::vector<std::string> rows(1);
    std::size_t column = 0;
    for (char c : bytes) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            rows.emplace_back();
            column = 0;
        } else {
            std::string& row = rows.back();
            if (column < row.size()) {
                row[column] = c;
            } else {
                row += c;
            }
            ++column;
        }
    }
    return rows;
}

// With standard error on a terminal, the wait for the query tool shows its
// status line; it is erased before the box that follows and leaves nothing.
TEST_F(AddRun, OnATerminalTheWaitShowsAStatusLineThatIsGoneBeforeTheBox) {
    InstallQueryTool();
    testsupport::ProcessRun run = AddCommand("select * from missing_table\r\ngo\r\n");
    // script(1) runs the command on a pseudo-terminal and copies what the
    // terminal got to its standard output. The box is answered by the end of
    // input.
    run.environment["SHELL"] = "/bin/sh";
    run.argv = {"/usr/bin/script", "--quiet", "--return", "--command", ShellCommand(run.argv) + " </dev/null",
                "/dev/null"};
    run.timeoutSeconds = 120;

    const testsupport::ProcessResult result = testsupport::RunProcess(run);

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // The line's start: the terminal's width cuts its end.
    EXPECT_NE(result.out.find("Talmerin: next look in 30 s (attempt 2) for the query tool"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("Talmerin: next look in 1 s (attempt 2) for "), std::string::npos) << result.out;
    const std::size_t box = result.out.find(kScriptErrorBox);
    ASSERT_NE(box, std::string::npos) << result.out;
    for (const std::string& row : Screen(result.out)) EXPECT_EQ(row.find("next look"), std::string::npos) << row;
    const std::vector<std::string> rowsFromTheBox = Screen(result.out.substr(result.out.rfind('\n', box) + 1));
    EXPECT_EQ(rowsFromTheBox.front(), kScriptErrorBox);  // shown whole, on a row of its own
    EXPECT_EQ(testsupport::ReadFile(MarkerPath()), "");
}

TEST_F(AddRun, WithStandardErrorInAFileTheWaitWritesNothing) {
    InstallQueryTool();
    testsupport::ProcessRun run = AddCommand(kCleanScript);
    const std::string errors = folder.file("errors.txt");
    run.argv = {"/bin/sh", "-c", ShellCommand(run.argv) + " 2>" + ShellCommand({errors})};

    const testsupport::ProcessResult result = testsupport::RunProcess(run);

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(testsupport::ReadFile(MarkerPath()), "1\r\n");  // it did wait for the tool
    EXPECT_EQ(testsupport::ReadFile(errors), "");
}

// A script that rolls its transaction back, or leaves it open when the query
// tool ends its session, leaves nothing of it in the new database.
TEST_F(AddRun, AScriptsTransactionThatIsNotCommittedLeavesNothing) {
    InstallQueryTool();
    for (const char* end : {"IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION\r\ngo\r\n", ""}) {
        SCOPED_TRACE(end);
        const testsupport::ProcessResult result =
            Add(std::string("BEGIN TRANSACTION\r\ngo\r\ncreate table made (a int)\r\ngo\r\n"
                            "insert into made values (1)\r\ngo\r\ncreate view vMade as select a from made\r\ngo\r\n") +
                    end,
                "y\n");

        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(testsupport::ReadFile(MarkerPath()), "1\r\n") << result.err;
        EXPECT_EQ(Query("My Db", "select count(*) from sysobjects where name = 'made' or name = 'vMade'").rows,
                  (std::vector<std::vector<std::string>>{{"0"}}));
    }
}

}  // namespace
