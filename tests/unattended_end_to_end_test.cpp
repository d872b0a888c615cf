// The built talmerin and isqlw against the stand-in, asked through the
// TALMERIN_* variables for what an unattended install needs: boxes on
// standard error and the drop question answered, an exit status that tells
// the outcome, another server, the password off the command line. Without
// the variables every run is as the command line alone makes it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/talmerin_run.h"

namespace testsupport {
namespace {

const char* const kCleanScript = "create table items (id int)\r\ngo\r\ninsert into items values (1)\r\ngo\r\n";
const char* const kQuestionLine = "Talmerin - Question\n";

class UnattendedRun : public TalmerinRun {
protected:
    explicit UnattendedRun(StandInOptions options = {}) : TalmerinRun(std::move(options)) {}

    void SetUp() override {
        TalmerinRun::SetUp();
        if (IsSkipped()) return;
        if (!FileExists(QueryToolProgram())) GTEST_SKIP() << "isqlw is not built";
        fs::copy_file(QueryToolProgram(), folder.file("bin/isqlw"));
        if (!server.isReal()) fs::create_directories(server.serverPath("C:\\Data"));
    }

    std::vector<std::string> AddArguments(const std::string& script, const std::string& password) {
        WriteFile(folder.file("setup.sql"), script);
        std::vector<std::string> arguments = {"/C", "a",
                                              "/T", Windows(folder.path()),
                                              "/I", Windows(folder.file("setup.sql")),
                                              "/O", Windows(OutputLogPath()),
                                              "/N", "My Db",
                                              "/P", "C:\\Data",
                                              "/D", "10",
                                              "/L", "5",
                                              "/U", server.login()};
        if (!password.empty()) arguments.insert(arguments.end(), {"/W", password});
        return arguments;
    }
    std::vector<std::string> AddArguments(const std::string& script = kCleanScript) {
        return AddArguments(script, server.password());
    }

    bool Marked() const { return FileExists(MarkerPath()); }
};

// An unattended reinstall: the old database is dropped only when the
// environment says yes; no answer is read from standard input, where a "y"
// waits; the box goes to standard error as its title, style and text.
TEST_F(UnattendedRun, AReinstallDropsTheOldDatabaseOnlyWhenTold) {
    struct Case {
        const char* dropExisting;  // nullptr: unset
        bool dropped;
    };
    for (const Case& c : {Case{nullptr, false}, Case{"no", false}, Case{"YES", false}, Case{"yes", true}}) {
        SCOPED_TRACE(c.dropExisting == nullptr ? "unset" : c.dropExisting);
        if (DatabaseExists("'My Db'")) {
            ClientSession admin(server, "master", "admin");
            ASSERT_TRUE(admin.execute("DROP DATABASE [My Db]").ok);
        }
        CreateDatabase("[My Db]");
        {
            ClientSession old(server, "My Db", "admin");
            ASSERT_TRUE(old.execute("create table old_table (a int)").ok);
        }
        environment = {{"TALMERIN_BOXES", "log"}};
        if (c.dropExisting != nullptr) environment["TALMERIN_DROP_EXISTING"] = c.dropExisting;

        const ProcessResult result = Run(AddArguments(), "y\n");

        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const std::string box = std::string(kQuestionLine) + "A database with the name 'My Db' already exists";
        EXPECT_NE(result.err.find(box), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.dropped ? "\nAnswered: Yes\n" : "\nAnswered: No\n"), std::string::npos)
            << result.err;
        EXPECT_EQ(result.err.find("[Y/n]"), std::string::npos) << "no prompt: " << result.err;
        EXPECT_EQ(Marked(), c.dropped);
        ClientSession check(server, "My Db", "checker");
        EXPECT_EQ(check.execute("select * from old_table").ok, !c.dropped);
        EXPECT_EQ(check.execute("select * from items").ok, c.dropped);
        if (!c.dropped) {
            EXPECT_EQ(ReadFile(OutputLogPath()), "Drop Database : Database still exists\r\n");
        }
    }
}

// Without TALMERIN_BOXES the question is the person's, whatever
// TALMERIN_DROP_EXISTING says.
TEST_F(UnattendedRun, WithoutLoggedBoxesTheDropQuestionIsAnsweredAtTheTerminal) {
    CreateDatabase("[My Db]");
    environment = {{"TALMERIN_DROP_EXISTING", "yes"}};

    const ProcessResult result = Run(AddArguments(), "n\n");

    EXPECT_NE(result.err.find("Yes or No? [Y/n] "), std::string::npos) << result.err;
    EXPECT_FALSE(Marked());
    EXPECT_EQ(ReadFile(OutputLogPath()), "Drop Database : Database still exists\r\n");
}

// Error boxes are logged the same way and the output log is written as ever.
TEST_F(UnattendedRun, AnErrorBoxIsLoggedAndTheOutputLogWritten) {
    environment = {{"TALMERIN_BOXES", "log"}};

    const ProcessResult result = Run(AddArguments("select * from missing_table\r\ngo\r\n"));

    EXPECT_NE(result.err.find("\nTalmerin - Error\nAn error occured - Unable to complete the database setup"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("Press Enter"), std::string::npos) << result.err;
    EXPECT_NE(ReadFile(OutputLogPath()).find("Invalid object name 'missing_table'"), std::string::npos);
    EXPECT_FALSE(Marked());
}

TEST_F(UnattendedRun, TheExitStatusTellsTheOutcomeWhenAskedFor) {
    struct Case {
        const char* what;
        const char* script;
        const char* password;  // nullptr: the command line is incomplete
        Environment more;
        int outcome;  // with TALMERIN_EXIT_STATUS=outcome; 0 without it
    };
    const std::string right = server.password();
    const std::vector<Case> cases = {
        {"a clean add", kCleanScript, right.c_str(), {}, 0},
        {"a failed add", "select * from missing_table\r\ngo\r\n", right.c_str(), {}, 1},
        {"a login refused", kCleanScript, "wrong", {}, 1},
        {"a usage message", kCleanScript, nullptr, {}, 2},
        {"a malformed variable", kCleanScript, right.c_str(), {{"TALMERIN_WAIT_SECONDS", "ten"}}, 2},
    };
    for (const bool asked : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (asked ? ", asked for" : ", not asked for"));
            if (DatabaseExists("'My Db'")) {
                ClientSession admin(server, "master", "admin");
                ASSERT_TRUE(admin.execute("DROP DATABASE [My Db]").ok);
            }
            environment = c.more;
            environment["TALMERIN_BOXES"] = "log";
            if (asked) environment["TALMERIN_EXIT_STATUS"] = "outcome";

            const ProcessResult result = Run(AddArguments(c.script, c.password == nullptr ? "" : c.password));

            EXPECT_EQ(result.signal, 0);
            EXPECT_EQ(result.exitStatus, asked ? c.outcome : 0) << result.err;
            EXPECT_EQ(Marked(), c.outcome == 0);
        }
    }
}

// A run ended by a signal ends as the signal ends it, never with the status
// of a completed run: here while it waits for a script that takes 5 s.
TEST_F(UnattendedRun, ARunEndedByASignalEndsByIt) {
    TALMERIN_SKIP_UNLESS_STANDIN();  // its delay
    server.setFaults({Fault::Delay("waitfor", 5)});
    ProcessRun run;
    run.argv = {"/bin/sh", "-c", "\"$@\" & sleep 2; kill -TERM $!; wait $!", "sh", Program()};
    const std::vector<std::string> arguments = AddArguments("select 1 -- waitfor\r\ngo\r\n");
    run.argv.insert(run.argv.end(), arguments.begin(), arguments.end());
    run.environment = server.clientEnvironment();
    run.environment["TALMERIN_EXIT_STATUS"] = "outcome";
    run.environment["TALMERIN_BOXES"] = "log";

    const ProcessResult result = RunProcess(run);

    EXPECT_EQ(result.exitStatus, 128 + SIGTERM) << result.err;
    EXPECT_FALSE(Marked());
}

TEST_F(UnattendedRun, AGivenWWinsOverTheEnvironment) {
    environment = {{"TALMERIN_PASSWORD", "wrong"}};

    ASSERT_EQ(Run(AddArguments(kCleanScript, server.password())).exitStatus, 0);
    EXPECT_TRUE(Marked()) << ReadFile(OutputLogPath());

    std::vector<std::string> remove = RemoveArguments("My Db");
    remove.back() = "wrong";  // the /W value
    environment = {{"TALMERIN_PASSWORD", server.password()}};
    ASSERT_EQ(Run(remove).exitStatus, 0);
    EXPECT_FALSE(Marked());
    EXPECT_TRUE(DatabaseExists("'My Db'"));
    EXPECT_NE(ReadFile(OutputLogPath()).find("Login failed for user '" + server.login() + "'"), std::string::npos)
        << ReadFile(OutputLogPath());
}

// A password that holds a "/" cannot be given with /W; the environment's
// reaches the server, and the query tool, whole.
class PasswordRun : public UnattendedRun {
protected:
    PasswordRun() : UnattendedRun(Logins()) {}
    static StandInOptions Logins() {
        StandInOptions options;
        options.logins = {Login{"installer", "pa/ss w;rd", true}};
        return options;
    }
};

TEST_F(PasswordRun, ThePasswordComesFromTheEnvironmentWhenNoWIsGiven) {
    environment = {{"TALMERIN_PASSWORD", server.password()}};

    const ProcessResult result = Run(AddArguments(kCleanScript, ""));

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(Marked()) << ReadFile(OutputLogPath());
    ClientSession check(server, "My Db", "checker");
    EXPECT_TRUE(check.execute("select * from items").ok) << "the query tool logged in";
}

TEST_F(PasswordRun, WithoutWAndWithoutTheVariableTheCommandLineIsIncomplete) {
    for (const char* value : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
        environment.clear();
        if (value != nullptr) environment["TALMERIN_PASSWORD"] = value;
        const ProcessResult result = Run(AddArguments(kCleanScript, ""));
        EXPECT_NE(result.err.find("Talmerin - Warning"), std::string::npos) << result.err;
        EXPECT_FALSE(DatabaseExists("'My Db'"));
        EXPECT_FALSE(Marked());
    }
}

// Each malformed value is refused before anything is done, naming its
// variable: nothing reaches the server, not even a login.
TEST_F(UnattendedRun, AMalformedValueIsRefusedBeforeAnythingIsDone) {
    TALMERIN_SKIP_UNLESS_STANDIN();  // its statement log
    struct Case {
        const char* name;
        const char* value;
    };
    for (const Case& c : {Case{"TALMERIN_BOXES", "none"}, Case{"TALMERIN_BOXES", "LOG"},
                          Case{"TALMERIN_EXIT_STATUS", "1"}, Case{"TALMERIN_SERVER", "host,0"},
                          Case{"TALMERIN_SERVER", "host,65536"}, Case{"TALMERIN_SERVER", "host;uid=sa"},
                          Case{"TALMERIN_SERVER", "{host}"}, Case{"TALMERIN_SERVER", "host\\in}st"},
                          Case{"TALMERIN_SERVER", "host,1433\\x"}, Case{"TALMERIN_WAIT_SECONDS", "-1"},
                          Case{"TALMERIN_WAIT_SECONDS", "1.5"}, Case{"TALMERIN_WAIT_SECONDS", "86401"},
                          Case{"TALMERIN_WAIT_SECONDS", " 60"}, Case{"TALMERIN_WAIT_SECONDS", "\xff"}}) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        const std::size_t sent = server.statementLog().size();
        environment = {{c.name, c.value}, {"LC_ALL", "C.UTF-8"}};

        const ProcessResult result = Run(AddArguments());

        const std::string refusal = std::string("The environment variable ") + c.name + " ";
        EXPECT_NE(result.err.find(refusal), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("Nothing has been done."), std::string::npos) << result.err;
        EXPECT_EQ(server.statementLog().size(), sent);
        EXPECT_FALSE(DatabaseExists("'My Db'"));
        EXPECT_FALSE(Marked());
    }
}

// A named instance, found through the stand-in's Browser answer on UDP 1434
// of an address of its own (so that tests at once do not meet).
std::string LoopbackAddress() {
    std::random_device random;
    const unsigned value = random() % (250u * 250u * 250u);
    return "127." + std::to_string(1 + value / 62500) + "." + std::to_string(1 + value / 250 % 250) + "." +
           std::to_string(1 + value % 250);
}

class InstanceRun : public UnattendedRun {
protected:
    InstanceRun() : UnattendedRun(Options()) {}
    static StandInOptions Options() {
        StandInOptions options;
        options.extraArguments = {"--address", Address(), "--instance", "SQLEXPRESS", "--instance", "Other$1"};
        return options;
    }
    static const std::string& Address() {
        static const std::string address = LoopbackAddress();
        return address;
    }
    // The statements that reached the stand-in.
    std::string Received() const {
        std::string all;
        for (const std::string& text : server.statements()) all += text + "\n";
        return all;
    }
};

TEST_F(InstanceRun, AnAddReachesANamedInstanceThroughItsBrowser) {
    TALMERIN_SKIP_UNLESS_STANDIN();
    // A wrong port in the environment: only the Browser's counts.
    environment = {{"TALMERIN_SERVER", Address() + "\\sqlexpress"}, {"TDSPORT", "1"}};

    const ProcessResult result = Run(AddArguments());

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(Marked()) << ReadFile(OutputLogPath()) << result.err;
    EXPECT_NE(Received().find("CREATE DATABASE [My Db]"), std::string::npos) << Received();
    EXPECT_NE(Received().find("insert into items values (1)"), std::string::npos) << "the query tool: " << Received();
}

TEST_F(InstanceRun, AnInstanceTheBrowserDoesNotKnowIsAConnectionError) {
    TALMERIN_SKIP_UNLESS_STANDIN();
    environment = {{"TALMERIN_SERVER", Address() + "\\NOSUCH"}, {"TALMERIN_BOXES", "log"}};

    const ProcessResult result = Run(AddArguments());

    EXPECT_EQ(ReadFile(OutputLogPath()), "Open Connection Error: The SQL Server Browser on " + Address() +
                                             " gave no TCP port for the instance NOSUCH\r\n");
    EXPECT_FALSE(Marked());
    EXPECT_EQ(Received(), "");
}

// host,port: the port of the variable, whatever TDSPORT says; a host alone:
// the port of TDSPORT, as for the local server.
TEST_F(UnattendedRun, AnAddReachesTheHostAndPortGiven) {
    const std::string port = std::to_string(server.port());
    struct Case {
        std::string server;
        std::string tdsPort;
    };
    for (const Case& c : {Case{"localhost," + port, "1"}, Case{"localhost", port}}) {
        SCOPED_TRACE(c.server);
        if (DatabaseExists("'My Db'")) {
            ClientSession admin(server, "master", "admin");
            ASSERT_TRUE(admin.execute("DROP DATABASE [My Db]").ok);
        }
        environment = {{"TALMERIN_SERVER", c.server}, {"TDSPORT", c.tdsPort}};

        const ProcessResult result = Run(AddArguments());

        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_TRUE(Marked()) << ReadFile(OutputLogPath()) << result.err;
        ClientSession check(server, "My Db", "checker");
        EXPECT_TRUE(check.execute("select * from items").ok) << "the query tool reached it too";
    }
}

}  // namespace
}  // namespace testsupport
