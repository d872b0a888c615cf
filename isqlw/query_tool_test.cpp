// The built query tool against the stand-in, through the real driver.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <string>
#include <vector>

#include "tests/support/standin_harness.h"

namespace {

constexpr const char* kUser = "installer";
constexpr const char* kPassword = "Zq7-hidden-Pw";

class QueryToolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::StandInOptions options;
        options.logins = {testsupport::Login{kUser, kPassword, true}};
        server_ = new testsupport::StandIn(options);
        testsupport::ClientSession admin(*server_, "master", "setup", kUser, kPassword);
        if (!server_->isReal()) std::filesystem::create_directories(server_->serverPath("C:\\db"));
        const auto created = admin.execute(
            "CREATE DATABASE [Shop Db] ON PRIMARY (NAME = N'Shop', FILENAME = N'C:\\db\\shop.mdf', "
            "SIZE = 8MB) LOG ON (NAME = N'Shop_log', FILENAME = N'C:\\db\\shop.ldf', SIZE = 1MB)");
        ASSERT_TRUE(created.ok) << created.message;
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    struct Run {
        testsupport::ProcessResult result;
        std::string output;  // the /o file, empty when missing
        bool outputExists = false;
    };

    Run RunTool(const std::string& script, const std::string& password = kPassword,
                const std::string& database = "Shop Db") {
        testsupport::WriteFile(folder_.file("setup.sql"), script);
        return RunToolOn(folder_.file("setup.sql"), folder_.file("out.txt"), password, database);
    }

    Run RunToolOn(const std::string& scriptPath, const std::string& outputPath, const std::string& password = kPassword,
                  const std::string& database = "Shop Db") {
        testsupport::ProcessRun run;
        run.argv = {testsupport::QueryToolProgram(),
                    "/d",
                    database,
                    "/U",
                    kUser,
                    "/P",
                    password,
                    "/i",
                    scriptPath,
                    "/o",
                    outputPath};
        run.environment = server_->clientEnvironment();
        if (!locale_.empty()) run.environment["LC_ALL"] = locale_;
        if (!clientCharset_.empty()) {
            // The stand-in's driver settings with another client charset.
            std::string settings = testsupport::ReadFile(run.environment["FREETDSCONF"]);
            const std::string utf8 = "client charset = UTF-8";
            settings.replace(settings.find(utf8), utf8.size(), "client charset = " + clientCharset_);
            testsupport::WriteFile(folder_.file("freetds.conf"), settings);
            run.environment["FREETDSCONF"] = folder_.file("freetds.conf");
        }
        run.timeoutSeconds = 120;
        Run r;
        r.result = testsupport::RunProcess(run);
        r.outputExists = testsupport::FileExists(outputPath);
        r.output = testsupport::ReadFile(outputPath);
        return r;
    }

    // The names in the test folder.
    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(folder_.path().c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..") names.push_back(n);
            }
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static inline testsupport::StandIn* server_ = nullptr;
    testsupport::TempFolder folder_{"isqlw-test"};
    std::string locale_;         // the tool's LC_ALL; empty: this process's
    std::string clientCharset_;  // the driver's client charset; empty: UTF-8
};

TEST_F(QueryToolTest, WritesResultsMessagesAndErrorsBatchByBatch) {
    TALMERIN_SKIP_UNLESS_STANDIN();  // the stand-in's server name
    const Run r = RunTool(
        "PRINT 'hello'\n"
        "SELECT DB_NAME() AS db\n"
        "go\n"
        "select * from nothere\r\n"
        "  GO  \n"
        "CREATE TABLE t (id int, label varchar(5) NULL)\n"
        "INSERT INTO t VALUES (1, 'ab'), (22, NULL)\n"
        "SELECT id, label FROM t\n"
        "Go\n"
        "\n"
        "GO\n"
        "SET NOCOUNT ON\n"
        "SELECT COUNT(*) AS n FROM t\n"
        "RAISERROR('careful', 10, 1)\n"
        "RAISERROR('Broken: %s', 16, 1, 'x')");
    EXPECT_EQ(r.result.exitStatus, 1);
    EXPECT_EQ(r.output,
              "1> 2> 3> hello\r\n"
              " db\r\n"
              // DB_NAME() is nvarchar(128): its rule is as wide as a column gets
              " --------------------------------------------------------------------------------\r\n"
              " Shop Db\r\n"
              "\r\n"
              "(1 row affected)\r\n"
              "1> 2> Msg 208, Level 16, State 1, Server TALMERIN, Line 1\r\n"
              "Invalid object name 'nothere'.\r\n"
              "1> 2> 3> 4> (2 rows affected)\r\n"
              " id          label\r\n"
              " ----------- -----\r\n"
              " 1           ab\r\n"
              " 22          NULL\r\n"
              "\r\n"
              "(2 rows affected)\r\n"
              "1> 2> 1> 2> 3> 4> 5>  n\r\n"
              " -----------\r\n"
              " 2\r\n"
              "\r\n"
              "careful\r\n"
              "Msg 50000, Level 16, State 1, Server TALMERIN, Line 4\r\n"
              "Broken: x\r\n"
              "1> ");
    EXPECT_EQ(r.result.out, "");
}

// A statement that fails without ending its batch: the rest of the batch
// still comes, and so does the next batch.
TEST_F(QueryToolTest, WritesEveryAnswerOfABatchAfterAFailedStatement) {
    TALMERIN_SKIP_UNLESS_STANDIN();  // the stand-in's server name
    const Run r = RunTool(
        "raiserror('first',16,1)\n"
        "print 'after'\n"
        "raiserror('second',16,1)\n"
        "select 5 as five\n"
        "go\n"
        "select 6 as six\n"
        "go\n");
    EXPECT_EQ(r.result.exitStatus, 1);
    EXPECT_EQ(r.output,
              "1> 2> 3> 4> 5> Msg 50000, Level 16, State 1, Server TALMERIN, Line 1\r\n"
              "first\r\n"
              "after\r\n"
              "Msg 50000, Level 16, State 1, Server TALMERIN, Line 3\r\n"
              "second\r\n"
              " five\r\n"
              " -----------\r\n"
              " 5\r\n"
              "\r\n"
              "(1 row affected)\r\n"
              "1> 2>  six\r\n"
              " -----------\r\n"
              " 6\r\n"
              "\r\n"
              "(1 row affected)\r\n"
              "1> ");
}

TEST_F(QueryToolTest, CleanScriptExitsZeroAndEndsWithAPrompt) {
    const Run r = RunTool("CREATE TABLE clean (a int)\nGO\nINSERT INTO clean VALUES (1)\nGO\n");
    EXPECT_EQ(r.result.exitStatus, 0) << r.result.err;
    EXPECT_EQ(r.output.find("Msg"), std::string::npos) << r.output;
    EXPECT_EQ(r.output, "1> 2> 1> 2> (1 row affected)\r\n1> ");
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"out.txt", "setup.sql"})) << "no temporary file is left";
}

TEST_F(QueryToolTest, FailedLoginGivesAMsgLineWithoutThePassword) {
    const std::string wrong = "Wrong-Pw-91x";
    const Run r = RunTool("SELECT 1\n", wrong);
    EXPECT_EQ(r.result.exitStatus, 1);
    EXPECT_EQ(r.output.rfind("Msg 18456, ", 0), 0u) << r.output;
    EXPECT_NE(r.output.find("Login failed for user 'installer'."), std::string::npos) << r.output;
    EXPECT_EQ(r.output.substr(r.output.size() - 2), "> ");
    for (const std::string& text : {r.output, r.result.out, r.result.err}) {
        EXPECT_EQ(text.find(wrong), std::string::npos);
        EXPECT_EQ(text.find(kPassword), std::string::npos);
    }
}

TEST_F(QueryToolTest, MissingScriptGivesAMsgLineAndSendsNothing) {
    TALMERIN_SKIP_UNLESS_STANDIN();
    const std::size_t before = server_->statements().size();
    const Run r = RunToolOn(folder_.file("absent.sql"), folder_.file("out.txt"));
    EXPECT_EQ(r.result.exitStatus, 1);
    EXPECT_EQ(r.output.rfind("Msg ", 0), 0u) << r.output;
    EXPECT_NE(r.output.find("absent.sql"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.substr(r.output.size() - 3), "1> ");
    EXPECT_EQ(server_->statements().size(), before);
}

// A password or database name that the driver cannot read back whole: the
// tool's error (not the server's login failure) says which value and why.
TEST_F(QueryToolTest, ValueThatCannotBeWrittenIsRefusedBeforeConnecting) {
    struct Case {
        std::string password;
        std::string database;
        std::string named;
    };
    for (const Case& c : {Case{"x};uid=evil", "Shop Db", "password"}, Case{kPassword, "{Shop};Db}", "database name"}}) {
        const Run r = RunTool("SELECT 1\n", c.password, c.database);
        EXPECT_EQ(r.result.exitStatus, 1);
        EXPECT_EQ(r.output.rfind("Msg 0, Level 16, State 1", 0), 0u) << r.output;
        EXPECT_NE(r.output.find("The " + c.named + " cannot be passed to the driver"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find(c.password), std::string::npos) << r.output;
    }
}

TEST_F(QueryToolTest, UnknownDatabaseFailsTheLogin) {
    const Run r = RunTool("SELECT 1\n", kPassword, "No Such Db");
    EXPECT_EQ(r.result.exitStatus, 1);
    EXPECT_EQ(r.output.rfind("Msg ", 0), 0u) << r.output;
}

TEST_F(QueryToolTest, OutputThatCannotBeWrittenLeavesNothing) {
    const Run r = RunToolOn(folder_.file("setup.sql"), folder_.file("no-such-folder/out.txt"));
    EXPECT_EQ(r.result.exitStatus, 1);
    EXPECT_FALSE(r.outputExists);
    EXPECT_NE(r.result.err.find("output"), std::string::npos) << r.result.err;
}

TEST_F(QueryToolTest, OutputReplacesAnOlderFileWhole) {
    testsupport::WriteFile(folder_.file("out.txt"), std::string(10000, 'x'));
    const Run r = RunTool("PRINT 'new'\n");
    EXPECT_EQ(r.result.exitStatus, 0);
    EXPECT_EQ(r.output, "1> 2> new\r\n1> ");
}

// Writes a long script piece by piece, and the output expected of it.
struct LongScript {
    std::ofstream file;
    std::string expected;
    explicit LongScript(const std::string& path) : file(path, std::ios::binary) {}
    void Lines(const std::string& line, int count) {
        for (int i = 0; i < count; ++i) file << line;
    }
    static std::string Prompts(int count) {
        std::string prompts;
        for (int i = 1; i <= count; ++i) prompts += std::to_string(i) + "> ";
        return prompts;
    }
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A 300 MB script under a 200 MB limit of the tool's address space: the
// script streams through, a batch at a time.
TEST_F(QueryToolTest, ScriptLargerThanTheToolsMemoryRunsToTheEnd) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer's shadow memory does not fit a 200 MB address space";
    LongScript script(folder_.file("long.sql"));
    const std::string comment = "-- " + std::string(10000, 'x') + "\n";
    const std::string blanks = std::string(10000, ' ') + "\n";
    for (int i = 0; i < 2000; ++i) {
        const std::string name = "batch " + std::to_string(i);
        script.file << "PRINT '" << name << "'\n" << comment << "GO\n";
        script.Lines(blanks, 14);  // blank batches are not sent
        script.file << "GO\n";
        script.expected += "1> 2> 3> " + name + "\r\n" + LongScript::Prompts(15);
    }
    script.file << "SELECT 'end' AS last\n";
    script.expected += "1> 2>  last\r\n ----\r\n end\r\n\r\n(1 row affected)\r\n1> ";
    script.file.close();
    ASSERT_GT(std::filesystem::file_size(folder_.file("long.sql")), 300u * 1000 * 1000);

    testsupport::ProcessRun run;
    run.argv = {"/bin/sh",
                "-c",
                "ulimit -v 204800 && exec \"$0\" \"$@\"",
                testsupport::QueryToolProgram(),
                "/d",
                "Shop Db",
                "/U",
                kUser,
                "/P",
                kPassword,
                "/i",
                folder_.file("long.sql"),
                "/o",
                folder_.file("out.txt")};
    run.environment = server_->clientEnvironment();
    const testsupport::ProcessResult result = testsupport::RunProcess(run);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const std::string output = testsupport::ReadFile(folder_.file("out.txt"));
    EXPECT_EQ(output.size(), script.expected.size());
    EXPECT_TRUE(output == script.expected) << output.substr(0, 300);
}

// A batch longer than the server takes (65,536 packets of 4 KB of UTF-16) is
// reported where it stands and not sent; the batches after it run.
TEST_F(QueryToolTest, BatchLargerThanTheServerTakesIsReportedAndNotSent) {
    LongScript script(folder_.file("huge.sql"));
    script.file << "PRINT 'before'\nGO\n";
    const int lines = 13500;  // of 10,000 characters: 135,000,000 > 134,217,728
    script.Lines("-- " + std::string(9996, 'z') + "\n", lines);
    script.file << "GO\nPRINT 'after'\n";
    script.file.close();
    const std::size_t before = server_->isReal() ? 0 : server_->statements().size();
    const Run r = RunToolOn(folder_.file("huge.sql"), folder_.file("out.txt"));
    EXPECT_EQ(r.result.exitStatus, 1);
    EXPECT_EQ(r.output, "1> 2> before\r\n" + LongScript::Prompts(lines + 1) +
                            "Msg 0, Level 16, State 1, Server 127.0.0.1, Line 0\r\n"
                            "The batch is larger than the server accepts (65,536 network packets of 4 KB) and was not "
                            "sent.\r\n1> 2> after\r\n1> ");
    if (!server_->isReal()) {
        EXPECT_EQ(server_->statements().size(), before + 2) << "only the two small batches reach the server";
    }
}

// The command line of the running tool, as the process list shows it.
std::string CommandLineOfProcessWith(const std::string& argument) {
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            std::string cmdline = testsupport::ReadFile(std::string("/proc/") + e->d_name + "/cmdline");
            if (cmdline.find(argument) != std::string::npos && cmdline.find("isqlw") != std::string::npos) {
                closedir(d);
                return cmdline;
            }
        }
        closedir(d);
    }
    return {};
}

TEST_F(QueryToolTest, PasswordLeavesTheProcessListOnceRead) {
    TALMERIN_SKIP_UNLESS_STANDIN();
    server_->setFaults({testsupport::Fault::Delay("marker_hold", 5)});
    testsupport::WriteFile(folder_.file("hold.sql"), "SELECT 1 AS marker_hold\n");
    std::thread tool([&] { RunToolOn(folder_.file("hold.sql"), folder_.file("out.txt")); });
    // Once the batch has reached the server the tool is past reading its
    // arguments; it waits for the answer while we look.
    std::string cmdline;
    for (int i = 0; i < 400 && cmdline.empty(); ++i) {
        const std::vector<std::string> received = server_->statements();
        if (std::find(received.begin(), received.end(), "SELECT 1 AS marker_hold\n") != received.end()) {
            cmdline = CommandLineOfProcessWith(folder_.file("hold.sql"));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    tool.join();
    server_->clearFaults();
    ASSERT_FALSE(cmdline.empty()) << "the running tool was not seen";
    EXPECT_NE(cmdline.find("/U"), std::string::npos);
    EXPECT_EQ(cmdline.find(kPassword), std::string::npos);
}

TEST_F(QueryToolTest, WrongCommandLineShowsUsage) {
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"/d", "db", "/U", kUser, "/P", kPassword, "/i", "x.sql"},
        {"/d", "db", "/U", kUser, "/P", kPassword, "/i", "x.sql", "/o", "o.txt", "/x", "y"},
    };
    for (const auto& args : lines) {
        testsupport::ProcessRun run;
        run.argv = {testsupport::QueryToolProgram()};
        run.argv.insert(run.argv.end(), args.begin(), args.end());
        run.workingFolder = folder_.path();
        const testsupport::ProcessResult result = testsupport::RunProcess(run);
        EXPECT_NE(result.exitStatus, 0);
        EXPECT_NE(result.err.find("usage: isqlw"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find(kPassword), std::string::npos);
    }
    EXPECT_TRUE(FolderNames().empty());
}

// Under a UTF-8 locale the script reaches the driver as it was read, under
// the C locale in wide characters: neither the server nor the output may
// tell.
struct LocaleScript {
    const char* name;
    const char* script;
};

class QueryToolLocaleTest : public QueryToolTest, public ::testing::WithParamInterface<LocaleScript> {};

TEST_P(QueryToolLocaleTest, OutputIsTheSameInEveryLocale) {
    TALMERIN_SKIP_UNLESS_STANDIN();  // the stand-in's server name
    const LocaleScript& c = GetParam();
    locale_ = "C";
    const Run wide = RunTool(c.script);
    locale_ = "C.UTF-8";
    const Run r = RunTool(c.script);
    EXPECT_EQ(r.result.exitStatus, wide.result.exitStatus);
    EXPECT_EQ(r.output, wide.output);
    // The text the wide path gives, character for character.
    EXPECT_NE(wide.output.find(c.name), std::string::npos) << wide.output;
}

// A client charset in the driver's settings file does not reach the tool's
// connections, which name their server rather than a section of that file:
// under a UTF-8 locale the driver still reads the narrow text as UTF-8.
TEST_P(QueryToolLocaleTest, OutputIsTheSameWhenTheDriverReadsNarrowTextInAnotherCharset) {
    TALMERIN_SKIP_UNLESS_STANDIN();
    const LocaleScript& c = GetParam();
    locale_ = "C";
    const Run wide = RunTool(c.script);
    locale_ = "C.UTF-8";
    clientCharset_ = "ISO-8859-1";
    const Run r = RunTool(c.script);
    EXPECT_EQ(r.result.exitStatus, wide.result.exitStatus);
    EXPECT_EQ(r.output, wide.output);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, QueryToolLocaleTest,
    ::testing::Values(
        LocaleScript{"x\xF0\x9F\x98\x80y \xC3\xA9 \xE4\xB8\xAD",
                     "CREATE TABLE words (w nvarchar(20), v varchar(20))\r\n"
                     "INSERT INTO words VALUES (N'x\xF0\x9F\x98\x80y \xC3\xA9 \xE4\xB8\xAD', 'caf\xC3\xA9')\r\n"
                     "-- a comment \xF0\x9F\x98\x80 \xC3\xBC\r\n"
                     "GO\r\n"
                     "SELECT w AS [\xC3\xA9\xF0\x9F\x98\x80], v, N'\xF0\x9F\x98\x80' AS face FROM words\r\n"
                     "PRINT N'\xC3\xA4\xF0\x9F\x98\x80'\r\n"
                     "DROP TABLE words\r\n"
                     "GO\r\n"},
        // All four answers after the failed statement, through either call.
        LocaleScript{"after\r\nMsg 50000, Level 16, State 1, Server TALMERIN, Line 3\r\nsecond\r\n five",
                     "raiserror('first',16,1)\n"
                     "print 'after'\n"
                     "raiserror('second',16,1)\n"
                     "select 5 as five\n"
                     "go\n"},
        // Bytes that form no character: the server gets the same
        // replacement whichever way the text goes.
        LocaleScript{"a?b",
                     "SELECT N'a\xFF"
                     "b' AS bad\n"
                     "GO\n"
                     "SELECT N'\xF0\x9F\x98\x80' AS fine\n"}));

}  // namespace
