// The built talmerin and isqlw against the stand-in: add from end to end.
//
// Both programs are copied into the test's folder, the query tool beside the
// setup tool as they are installed, so that the completion marker lands there
// too. The databases made here have no other sessions, so no run writes the
// kill log. A run that starts the query tool waits for it: the collection
// looks for the tool's output at once, which is mostly too early, and again
// as soon as the tool has ended.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <locale.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_folder.h"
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
        // No isqlw on PATH, whatever the machine has installed: only the
        // one beside talmerin counts.
        run.environment["PATH"] = folder.file("empty-path");
        run.stdinText = answers;
        run.timeoutSeconds = 200;
        return run;
    }

    ClientSession::Result Query(const std::string& database, const std::string& sql) {
        ClientSession session(server, database, "checker");
        return session.execute(sql);
    }

    // Runs the script through the installed query tool in the new database
    // and gives its output.
    std::string ReadBack(const std::string& script) {
        testsupport::WriteFile(folder.file("check.sql"), script);
        testsupport::ProcessRun run =
            server.queryToolRun(folder.file("bin/isqlw"), "My Db", folder.file("check.sql"), folder.file("check.out"));
        run.timeoutSeconds = 120;
        const testsupport::ProcessResult result = testsupport::RunProcess(run);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        return testsupport::ReadFile(folder.file("check.out"));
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

    const auto start = std::chrono::steady_clock::now();
    const testsupport::ProcessResult result = Add(kCleanScript);
    const auto took = std::chrono::steady_clock::now() - start;

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // The look that the tool's end brings forward, not the one 30 s in.
    EXPECT_LT(took, std::chrono::seconds(15));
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

// A DROP DATABASE that the script's author commented out between GO lines
// stays in its comment: the database it names survives, and the add is
// clean.
TEST_F(AddRun, ACommentedOutDropBetweenGoLinesRunsNothing) {
    InstallQueryTool();
    ASSERT_TRUE(Query("master", "CREATE DATABASE [Keep Me]").ok);

    const testsupport::ProcessResult result =
        Add("create table items (id int)\r\nGO\r\n"
            "/* not any more:\r\nGO\r\nDROP DATABASE [Keep Me]\r\nGO\r\n*/\r\n"
            "insert into items values (1)\r\nGO\r\n");

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(Query("master", "select name from sysdatabases where name = 'Keep Me'").rows,
              (std::vector<std::vector<std::string>>{{"Keep Me"}}));
    EXPECT_EQ(testsupport::ReadFile(OutputLogPath()), "\r\n");
    EXPECT_EQ(testsupport::ReadFile(MarkerPath()), "1\r\n");
    EXPECT_EQ(Query("My Db", "select id from items").rows, (std::vector<std::vector<std::string>>{{"1"}}));
}

// Under a double-byte locale (GBK) the query tool writes its output in that
// code page, where the second byte of a character may be an "M", "s" or "g":
// "\x81\x4D" followed by "sg" is no "Msg", and the real message is found.
TEST_F(AddRun, UnderADoubleByteLocaleOnlyRealMessagesAreCollected) {
    const char* const kGbk = "zh_CN.GBK";
    if (locale_t gbk = newlocale(LC_ALL_MASK, kGbk, nullptr)) {
        freelocale(gbk);
    } else {
        GTEST_SKIP() << "no " << kGbk << " locale on this machine (scripts/install-deps makes one)";
    }
    InstallQueryTool();
    testsupport::ProcessRun run =
        AddCommand("PRINT N'\x81\x4Dsg, \x81\x73\x81\x67 \x81Msg'\r\ngo\r\nselect * from missing_table\r\ngo\r\n");
    run.environment["LC_ALL"] = kGbk;

    const testsupport::ProcessResult result = testsupport::RunProcess(run);

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(testsupport::ReadFile(ToolOutputPath()).find("\x81\x4Dsg, \x81\x73\x81\x67 \x81Msg\r\n"),
              std::string::npos)
        << "the tool's output is in GBK";
    EXPECT_EQ(testsupport::ReadFile(OutputLogPath()),
              "Msg 208 Level 16 State 1 Server TALMERIN Line 1 Invalid object name 'missing_table'. \r\n\r\n\r\n");
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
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

struct UnsendableScript {
    const char* what;
    std::string script;
    std::string told;  // what the output log says of it
};

void PrintTo(const UnsendableScript& c, std::ostream* os) { *os << c.what; }

class AddUnsendableScriptRun : public AddRun, public testing::WithParamInterface<UnsendableScript> {};

// A script whose bytes cannot reach the server as they are never makes a
// clean run: the query tool tells why, and no marker is written.
TEST_P(AddUnsendableScriptRun, IsToldAndLeavesNoMarker) {
    InstallQueryTool();
    testsupport::ProcessRun run = AddCommand(GetParam().script);
    run.environment["LC_ALL"] = "C.UTF-8";

    const testsupport::ProcessResult result = testsupport::RunProcess(run);

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find(kScriptErrorBox), std::string::npos) << result.err;
    const std::string log = testsupport::ReadFile(OutputLogPath());
    EXPECT_EQ(log.rfind("Msg 0 Level 16 State 1 Server ", 0), 0u) << log;
    EXPECT_NE(log.find(GetParam().told), std::string::npos) << log;
    EXPECT_EQ(log.find("must fail"), std::string::npos) << log;
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, AddUnsendableScriptRun,
    testing::Values(UnsendableScript{"nul_first", std::string("\0RAISERROR('must fail',16,1)\r\n", 30),
                                     "Line 1 of the script holds a NUL byte"},
                    UnsendableScript{"latin1_under_utf8", "PRINT 'fine'\r\nGO\r\nPRINT N'caf\xE9 must fail'\r\n",
                                     "Line 3 of the script holds bytes that are not text"},
                    UnsendableScript{"go_count_refused",
                                     "PRINT 'fine'\r\nGO\r\nRAISERROR('must fail',16,1)\r\nGO 0\r\n",
                                     "Line 4 of the script is a GO line whose count is not a whole number"}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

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

// The install script given as the query tool's own output file: the old
// output the run would clear first is the caller's script. The run is
// refused as one whose script cannot be run, before the server, and the
// script stays.
TEST_F(AddRun, AScriptThatIsTheToolsOwnOutputIsRefusedAndKept) {
    InstallQueryTool();
    testsupport::ProcessRun run = AddCommand("");
    testsupport::WriteFile(ToolOutputPath(), kCleanScript);
    run.argv[6] = Windows(folder.path()) + "\\.\\OutputFile.sql";

    const testsupport::ProcessResult result = testsupport::RunProcess(run);

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find(kScriptErrorBox), std::string::npos) << result.err;
    EXPECT_EQ(testsupport::ReadFile(OutputLogPath()),
              "InitDatabase (Build tables\\triggers\\views..) Error : Unable to run script\r\n");
    EXPECT_EQ(testsupport::ReadFile(ToolOutputPath()), kCleanScript);
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
    EXPECT_FALSE(DatabaseExists()) << "the check comes before the database is created";
}

// The same by a link at the end of a path of 4,096 bytes or more, which the
// system cannot resolve at once: the walk that would open it judges it.
TEST_F(AddRun, AScriptThatIsTheToolsOwnOutputByAFarLinkIsKept) {
    InstallQueryTool();
    fs::create_symlink(ToolOutputPath(), folder.file("setup sql/to-output.sql"));
    std::string far = Windows(folder.file("setup sql"));
    while (far.size() < 4200) far += "\\.";
    testsupport::ProcessRun run = AddCommand("");
    testsupport::WriteFile(ToolOutputPath(), kCleanScript);
    run.argv[6] = far + "\\to-output.sql";

    const testsupport::ProcessResult result = testsupport::RunProcess(run);

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("Talmerin - Error"), std::string::npos) << result.err;
    EXPECT_EQ(testsupport::ReadFile(ToolOutputPath()), kCleanScript);
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
    EXPECT_FALSE(DatabaseExists()) << "the check comes before the database is created";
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
// the row's start, a line feed to the next row, "cursor up" to a row above,
// "clear to the end of the screen" blanks the rest of the row and the rows
// below, and every other byte overwrites the cell under the cursor.
std::vector<std::string> Screen(const std::string& bytes) {
    std::vector<std::string> rows(1);
    std::size_t row = 0;
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            if (++row == rows.size()) rows.emplace_back();
            column = 0;
        } else if (bytes.compare(i, 3, "\x1b[J") == 0) {
            rows[row].resize(std::min(rows[row].size(), column));
            rows.resize(row + 1);
            i += 2;
        } else if (std::size_t end = bytes.find('A', i); bytes.compare(i, 2, "\x1b[") == 0 &&
                                                         end != std::string::npos &&
                                                         bytes.find_first_not_of("0123456789", i + 2) == end) {
            row -= std::min(row, static_cast<std::size_t>(std::stoul(bytes.substr(i + 2, end - i - 2))));
            i = end;
        } else {
            std::string& cells = rows[row];
            if (column < cells.size()) {
                cells[column] = c;
            } else {
                cells.resize(column, ' ');
                cells += c;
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
    const std::size_t box = result.out.find(kScriptErrorBox);
    ASSERT_NE(box, std::string::npos) << result.out;
    for (const std::string& row : Screen(result.out)) EXPECT_EQ(row.find("next look"), std::string::npos) << row;
    const std::vector<std::string> rowsFromTheBox = Screen(result.out.substr(result.out.rfind('\n', box) + 1));
    EXPECT_EQ(rowsFromTheBox.front(), kScriptErrorBox);  // shown whole, on a row of its own
    EXPECT_EQ(testsupport::ReadFile(MarkerPath()), "");
}

// A run on a pseudo-terminal of its own, as a person at a terminal starts
// it: the terminal is its controlling one and standard input, output and
// error; what the terminal gets is read, keys are typed and the window is
// resized from the other side.
class TerminalRun {
public:
    TerminalRun(const testsupport::ProcessRun& run, unsigned short columns) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        // Everything the child needs is made before the fork.
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (run.environment.count(entry.substr(0, entry.find('='))) == 0) env.push_back(entry);
        }
        for (const auto& [name, value] : run.environment) env.push_back(name + "=" + value);
        std::vector<char*> argv, envp;
        for (const std::string& a : run.argv) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        child_ = forkpty(&master_, nullptr, nullptr, &size);
        if (child_ == 0) {
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }
    ~TerminalRun() {
        if (child_ > 0 && !ended_) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }

    bool Started() const { return child_ > 0; }
    const std::string& Received() const { return received_; }

    // Reads until `text` has come after `from`; its position, or npos when
    // it has not come within the time.
    std::size_t ReadUntil(const std::string& text, std::size_t from = 0, int seconds = 60) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (received_.find(text, from) == std::string::npos && std::chrono::steady_clock::now() < until) {
            if (!ReadSome(100)) break;
        }
        return received_.find(text, from);
    }
    void Type(const std::string& keys) const {
        EXPECT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
    }
    void Resize(unsigned short columns) const {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        ioctl(master_, TIOCSWINSZ, &size);  // the terminal tells the program (SIGWINCH)
    }
    // Reads to the end of the run; its wait status.
    int Finish() {
        while (ReadSome(60000)) {}
        int status = 0;
        waitpid(child_, &status, 0);
        ended_ = true;
        return status;
    }

private:
    // False at the end of the terminal's output.
    bool ReadSome(int milliseconds) {
        pollfd ready{master_, POLLIN, 0};
        if (poll(&ready, 1, milliseconds) <= 0) return (ready.revents & POLLHUP) == 0 && milliseconds < 60000;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;  // EIO: the terminal's last user has gone
        received_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int master_ = -1;
    pid_t child_ = -1;
    bool ended_ = false;
    std::string received_;
};

const std::string kClear = "\r\x1b[J";

// The query tool of a run that can never succeed: it ends at once and
// writes nothing.
const char* const kToolWithoutOutput = "#!/bin/sh\nexit 0\n";

// Once the query tool has ended without output, the status line says that
// the wait is hopeless; a narrower window, typed keys and Ctrl-C leave no
// trace of it, and the interrupted run leaves no marker.
TEST_F(AddRun, OnATerminalAHopelessWaitIsSaidAndCtrlCLeavesNothing) {
    testsupport::WriteFile(folder.file("bin/isqlw"), kToolWithoutOutput);
    fs::permissions(folder.file("bin/isqlw"), fs::perms::owner_all);
    TerminalRun run(AddCommand(kCleanScript), 200);
    ASSERT_TRUE(run.Started());

    const std::string hopeless =
        ": the query tool has ended without writing " + Windows(ToolOutputPath()) + "; Ctrl-C stops waiting";
    const std::size_t first = run.ReadUntil(hopeless);
    ASSERT_NE(first, std::string::npos) << run.Received();
    EXPECT_NE(run.Received().rfind(kClear + "Talmerin: report in 330 s, next look in 30 s" + hopeless, first),
              std::string::npos)
        << run.Received();

    // Narrower: the next redraw goes up the rows the old line now fills at
    // 30 columns, and is cut to the new width.
    run.Resize(30);
    const std::size_t resized = run.Received().size();
    const std::size_t redraw = run.ReadUntil("A\x1b[J", resized);
    ASSERT_NE(redraw, std::string::npos) << run.Received().substr(resized);
    const std::size_t text = redraw + 4;
    ASSERT_NE(run.ReadUntil("\r", text), std::string::npos);
    EXPECT_LE(run.Received().find('\r', text) - text, 29u) << run.Received().substr(redraw);

    // Typed keys are not echoed over the line.
    const std::size_t typed = run.Received().size();
    run.Type("abc\r");
    run.ReadUntil(kClear, run.Received().size());
    EXPECT_EQ(run.Received().find("abc", typed), std::string::npos) << run.Received().substr(typed);

    run.Type("\x03");  // Ctrl-C
    const int status = run.Finish();

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    const std::string& screen = run.Received();
    EXPECT_EQ(screen.substr(screen.size() - kClear.size()), kClear) << screen;
    for (const std::string& row : Screen(screen)) EXPECT_EQ(row.find("Talmerin: "), std::string::npos) << row;
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
}

// On a terminal, a run ends with one line that says what was done and
// where the records are.
TEST_F(AddRun, OnATerminalTheRunEndsWithItsClosingLine) {
    InstallQueryTool();
    TerminalRun run(AddCommand(kCleanScript), 80);
    ASSERT_TRUE(run.Started());
    const int status = run.Finish();

    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(testsupport::ReadFile(MarkerPath()), "1\r\n");
    const std::vector<std::string> rows = Screen(run.Received());
    ASSERT_GE(rows.size(), 2u) << run.Received();
    EXPECT_EQ(rows[rows.size() - 2], "Talmerin: database 'My Db' added; completion marker written: " + MarkerPath());
    EXPECT_EQ(rows.back(), "");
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

// A folder everyone may write, as /tmp is, in the machine's temporary folder
// itself, so that another user reaches it.
class SharedFolder {
public:
    SharedFolder() {
        std::string name = fs::temp_directory_path().string() + "/talmerin-shared-XXXXXX";
        if (mkdtemp(&name[0]) != nullptr && chmod(name.c_str(), 01777) == 0) path_ = name;
    }
    ~SharedFolder() {
        if (!path_.empty()) testsupport::RemoveFolderTree(path_);
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

constexpr uid_t kOtherUser = 12345;

// With /T a folder everyone may write, another user's file put where the
// query tool's output goes (here by the tool itself, as that user, before it
// ends without output of its own) reads as a clean run, but it is not the
// tool's: it is not read, the run does not count as completed, and the
// status line says why.
TEST_F(AddRun, AnotherUsersOutputFileInASharedTempFolderIsNotRead) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
    const SharedFolder shared;
    ASSERT_FALSE(shared.path().empty());
    const std::string planted = shared.path() + "/OutputFile.sql";
    testsupport::WriteFile(folder.file("bin/isqlw"),
                           "#!/bin/sh\nexec /usr/bin/setpriv --reuid=" + std::to_string(kOtherUser) +
                               " --regid=" + std::to_string(kOtherUser) +
                               " --clear-groups /bin/sh -c 'printf \"1> \" > \"$1\"' sh '" + planted + "'\n");
    fs::permissions(folder.file("bin/isqlw"), fs::perms::owner_all);
    testsupport::ProcessRun command = AddCommand(kCleanScript);
    command.argv[4] = Windows(shared.path());
    TerminalRun run(command, 400);
    ASSERT_TRUE(run.Started());

    const std::size_t why = run.ReadUntil(
        "OutputFile.sql): the file was put there by another user in a folder everyone may write, and is not read as "
        "ours; "
        "Ctrl-C stops waiting");
    ASSERT_NE(why, std::string::npos) << run.Received();
    run.Type("\x03");  // Ctrl-C
    run.Finish();

    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
    struct stat info {};
    ASSERT_EQ(lstat(planted.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kOtherUser);
    EXPECT_EQ(testsupport::ReadFile(planted), "1> ");
}

// The tool's own output in such a folder is the caller's, and is read; in a
// folder of another user's, too.
TEST_F(AddRun, TheToolsOwnOutputInASharedTempFolderIsRead) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a folder to another user";
    InstallQueryTool();
    const SharedFolder shared;
    ASSERT_FALSE(shared.path().empty());
    ASSERT_EQ(chown(shared.path().c_str(), kOtherUser, kOtherUser), 0);
    testsupport::ProcessRun run = AddCommand(kCleanScript);
    run.argv[4] = Windows(shared.path());

    const testsupport::ProcessResult result = testsupport::RunProcess(run);

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(testsupport::ReadFile(MarkerPath()), "1\r\n") << result.err;
}

// The lines of the query tool's output that the server printed, its
// prompts ("1> 2> ") taken away.
std::vector<std::string> PrintedLines(const std::string& output) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find("\r\n", at);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(at, end - at);
        at = end + 2;
        size_t prompt = 0;
        while (true) {
            const size_t mark = line.find("> ", prompt);
            if (mark == std::string::npos || mark == prompt || line.find_first_not_of("0123456789", prompt) != mark)
                break;
            prompt = mark + 2;
        }
        line.erase(0, prompt);
        if (!line.empty() && line != "1>") lines.push_back(line);
    }
    return lines;
}

std::string InstallScript(const std::string& name) {
    return testsupport::ReadFile(std::string(TALMERIN_INSTALL_SCRIPTS_DIR) + "/" + name);
}

// A sample-database installer (tables, a view and a procedure described by
// extended properties, identity inserts, binary and money values) runs
// whole: the add completes, the install prints only its PRINT lines (SET
// NOCOUNT ON), and every object reads back through the query tool as made.
TEST_F(AddRun, ASampleDatabaseInstallerRunsWhole) {
    InstallQueryTool();
    const testsupport::ProcessResult result = Add(InstallScript("sample_database.sql"));

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(testsupport::ReadFile(MarkerPath()), "1\r\n");
    EXPECT_EQ(testsupport::ReadFile(OutputLogPath()), "\r\n");
    EXPECT_EQ(PrintedLines(testsupport::ReadFile(ToolOutputPath())),
              (std::vector<std::string>{"Harbor Books: creating tables", "Harbor Books: describing tables",
                                        "Harbor Books: filling tables", "Harbor Books: creating views and procedures",
                                        "Harbor Books: 3 titles, 10 copies sold"}));
    EXPECT_EQ(ReadBack(InstallScript("sample_database_check.sql")), InstallScript("sample_database_check.out"));
}

// A toolkit installer that checks the server's version, makes each
// procedure as a stub through dynamic SQL and ALTERs it, looks itself up in
// the catalogue, grants permissions and runs a self-test runs whole.
TEST_F(AddRun, AToolkitInstallerOfStubsAlteredThroughDynamicSqlRunsWhole) {
    InstallQueryTool();
    const auto version = Query("master", "SELECT CAST(SERVERPROPERTY('ProductVersion') AS varchar(20))").rows;
    ASSERT_EQ(version.size(), 1u);
    const std::string major = version[0][0].substr(0, version[0][0].find('.'));

    const testsupport::ProcessResult result = Add(InstallScript("toolkit.sql"));

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(testsupport::ReadFile(MarkerPath()), "1\r\n");
    EXPECT_EQ(testsupport::ReadFile(OutputLogPath()), "\r\n");
    EXPECT_EQ(PrintedLines(testsupport::ReadFile(ToolOutputPath())),
              (std::vector<std::string>{
                  "Quay Toolkit: installing on version " + major, "Quay_RunCommand: Divide by zero error encountered.",
                  "Quay Toolkit: check 1 of 3 passed", "Quay Toolkit: check 2 of 3 passed",
                  "Quay Toolkit: check 3 of 3 passed", "Quay Toolkit: installed [RunCommand], [ObjectList]"}));
    EXPECT_EQ(ReadBack(InstallScript("toolkit_check.sql")), InstallScript("toolkit_check.out"));
}

}  // namespace
