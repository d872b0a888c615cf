// The built query tool against the stand-in, through the real driver.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <locale.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <new>
#include <thread>

#include <string>
#include <vector>

#include "isqlw/query_tool.h"
#include "isqlw/script_batches_cases.h"
#include "platform/file_system_fake.h"
#include "platform/services.h"
#include "tests/support/standin_harness.h"

namespace {

constexpr const char* kUser = "installer";
constexpr const char* kPassword = "Zq7-hidden-Pw";

// The folder again and again, to a path of 4,096 bytes or more: the system
// resolves no such path at once, an open that walks it name by name does.
std::string FarWay(const std::string& folder) {
    std::string way = folder;
    while (way.size() < 4200) way += "/.";
    return way;
}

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
        if (memoryLimitKb_ != 0) {
            // A limit of the tool's address space, as on a machine short of
            // memory.
            run.argv.insert(
                run.argv.begin(),
                {"/bin/sh", "-c", "ulimit -v " + std::to_string(memoryLimitKb_) + " && exec \"$0\" \"$@\""});
        }
        run.environment = server_->clientEnvironment();
        if (!locale_.empty()) run.environment["LC_ALL"] = locale_;
        if (port_ != 0) run.environment["TDSPORT"] = std::to_string(port_);
        if (!clientCharset_.empty()) {
            // The stand-in's driver settings with another client charset.
            std::string settings = testsupport::ReadFile(run.environment["FREETDSCONF"]);
            const std::string utf8 = "client charset = UTF-8";
            settings.replace(settings.find(utf8), utf8.size(), "client charset = " + clientCharset_);
            testsupport::WriteFile(folder_.file("freetds.conf"), settings);
            run.environment["FREETDSCONF"] = folder_.file("freetds.conf");
        }
        run.timeoutSeconds = timeoutSeconds_;
        Run r;
        r.result = testsupport::RunProcess(run);
        r.outputExists = testsupport::FileExists(outputPath);
        r.output = testsupport::ReadFile(outputPath);
        return r;
    }

    static inline testsupport::StandIn* server_ = nullptr;
    testsupport::TempFolder folder_{"isqlw-test"};
    std::string locale_;         // the tool's LC_ALL; empty: this process's
    std::string clientCharset_;  // the driver's client charset; empty: UTF-8
    int port_ = 0;               // the port the tool is pointed at; 0: the server's
    int memoryLimitKb_ = 0;      // the tool's address space; 0: no limit of the test's
    int timeoutSeconds_ = 120;   // before the tool is killed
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
    EXPECT_EQ(folder_.names(), (std::vector<std::string>{"out.txt", "setup.sql"})) << "no temporary file is left";
}

// The server's refusal, told once: the driver's own words that the
// connection failed add nothing to it.
TEST_F(QueryToolTest, FailedLoginGivesTheServersMsgOnceWithoutThePassword) {
    TALMERIN_SKIP_UNLESS_STANDIN();  // the stand-in's words
    const std::string wrong = "Wrong-Pw-91x";
    const Run r = RunTool("SELECT 1\n", wrong);
    EXPECT_EQ(r.result.exitStatus, 1);
    EXPECT_EQ(r.output,
              "Msg 18456, Level 16, State 1, Server 127.0.0.1, Line 0\r\n"
              "Login failed for user 'installer'.\r\n"
              "1> ");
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

// An output named by any path to the script (the same path, another
// spelling, a hard link, a symbolic link either way, or the same name of a
// script that is not there): refused before connecting, with the script
// left as it is and nothing made beside it.
TEST_F(QueryToolTest, OutputThatIsTheScriptIsRefusedAndTheScriptKept) {
    const std::string script = "CREATE TABLE overwritten (id int)\n";
    testsupport::WriteFile(folder_.file("setup.sql"), script);
    std::filesystem::create_hard_link(folder_.file("setup.sql"), folder_.file("hard.sql"));
    std::filesystem::create_symlink("setup.sql", folder_.file("soft.sql"));
    const std::string folderName = std::filesystem::path(folder_.path()).filename().string();
    const std::string far = FarWay(folder_.path());
    struct Case {
        const char* name;
        std::string script;
        std::string output;
    };
    const std::vector<Case> cases = {
        {"SamePath", folder_.file("setup.sql"), folder_.file("setup.sql")},
        {"AnotherSpelling", folder_.file("setup.sql"), folder_.path() + "/./setup.sql"},
        {"ThroughTheParent", folder_.file("setup.sql"), folder_.path() + "/../" + folderName + "//setup.sql"},
        {"HardLink", folder_.file("setup.sql"), folder_.file("hard.sql")},
        {"SymbolicLinkAsOutput", folder_.file("setup.sql"), folder_.file("soft.sql")},
        {"SymbolicLinkAsScript", folder_.file("soft.sql"), folder_.file("setup.sql")},
        {"MissingScript", folder_.file("absent.sql"), folder_.path() + "/./absent.sql"},
        {"FarSymbolicLinkAsOutput", folder_.file("setup.sql"), far + "/soft.sql"},
        {"FarSymbolicLinkAsScript", far + "/soft.sql", folder_.file("setup.sql")},
    };
    const std::size_t before = server_->statements().size();
    port_ = testsupport::UnusedPort();  // a run that went as far as connecting would fail there
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Run r = RunToolOn(c.script, c.output);
        EXPECT_EQ(r.result.exitStatus, 2);
        EXPECT_EQ(r.result.err,
                  "isqlw: the output file (/o) is the script file (/i): the output would replace the script, so "
                  "nothing was run\n");
        EXPECT_EQ(r.result.out, "");
        EXPECT_EQ(testsupport::ReadFile(folder_.file("setup.sql")), script);
        EXPECT_EQ(folder_.names(), (std::vector<std::string>{"hard.sql", "setup.sql", "soft.sql"}));
    }
    EXPECT_TRUE(std::filesystem::is_symlink(folder_.file("soft.sql")));
    EXPECT_EQ(std::filesystem::hard_link_count(folder_.file("setup.sql")), 2u);
    EXPECT_EQ(server_->statements().size(), before);
    // The same run on another output goes as far as the connection.
    const Run elsewhere = RunToolOn(folder_.file("setup.sql"), folder_.file("out.txt"));
    EXPECT_EQ(elsewhere.result.exitStatus, 1);
    EXPECT_EQ(elsewhere.output.rfind("Msg ", 0), 0u) << elsewhere.output;
}

// An output nobody may write is not replaced, by a short path or by one of
// 4,096 bytes or more, though the tool may rename over it: the script runs,
// the output stays as it was, and nothing is left beside it.
TEST_F(QueryToolTest, AReadOnlyOutputIsKept) {
    testsupport::WriteFile(folder_.file("setup.sql"), "PRINT 'done'\n");
    for (const std::string& output : {folder_.file("out.txt"), FarWay(folder_.path()) + "/out.txt"}) {
        testsupport::WriteFile(folder_.file("out.txt"), "kept");
        std::filesystem::permissions(folder_.file("out.txt"), std::filesystem::perms::owner_read);
        const Run r = RunToolOn(folder_.file("setup.sql"), output);
        EXPECT_EQ(r.result.exitStatus, 1);
        EXPECT_NE(r.result.err.find("the file is read-only"), std::string::npos) << r.result.err;
        EXPECT_EQ(testsupport::ReadFile(folder_.file("out.txt")), "kept");
        EXPECT_EQ(folder_.names(), (std::vector<std::string>{"out.txt", "setup.sql"}));
        std::filesystem::remove(folder_.file("out.txt"));
    }
}

// The finished output cannot be moved onto its path (a folder stands
// there): told, and the temporary file beside it goes.
TEST_F(QueryToolTest, OutputThatCannotTakeItsPlaceLeavesNoTemporaryFile) {
    std::filesystem::create_directory(folder_.file("out.txt"));
    const Run r = RunTool("PRINT 'done'\n");
    EXPECT_EQ(r.result.exitStatus, 1);
    EXPECT_NE(r.result.err.find("isqlw: cannot write the output file: "), std::string::npos) << r.result.err;
    EXPECT_EQ(folder_.names(), (std::vector<std::string>{"out.txt", "setup.sql"}));
    EXPECT_TRUE(std::filesystem::is_directory(folder_.file("out.txt")));
    EXPECT_TRUE(std::filesystem::is_empty(folder_.file("out.txt")));
}

// A statement runs as long as it needs: the tool sets no time-out of its own
// (the driver's default would end this one after 30 seconds).
TEST_F(QueryToolTest, AStatementLongerThanTheDriversDefaultTimeOutCompletes) {
    const Run r = RunTool("WAITFOR DELAY '00:00:32'\nPRINT 'waited'\n");
    EXPECT_EQ(r.result.exitStatus, 0) << r.output;
    EXPECT_EQ(r.output, "1> 2> 3> waited\r\n1> ");
}

// Counts as the classic tools give them: a statement that touches no row
// and a SELECT that returns none are "(0 rows affected)", and a SELECT that
// returns none takes nothing of the count after it.
TEST_F(QueryToolTest, NoRowsAreCountedAsZeroRowsAffected) {
    const Run r = RunTool(
        "CREATE TABLE counted (a int)\nGO\n"
        "UPDATE counted SET a = 1\n"
        "SELECT a FROM counted\n"
        "DELETE FROM counted WHERE a = 2\n"
        "SELECT 1 AS one\n"
        "INSERT INTO counted VALUES (1)\n");
    EXPECT_EQ(r.result.exitStatus, 0) << r.output;
    EXPECT_EQ(r.output,
              "1> 2> 1> 2> 3> 4> 5> 6> (0 rows affected)\r\n"
              " a\r\n"
              " -----------\r\n"
              "\r\n"
              "(0 rows affected)\r\n"
              "(0 rows affected)\r\n"
              " one\r\n"
              " -----------\r\n"
              " 1\r\n"
              "\r\n"
              "(1 row affected)\r\n"
              "(1 row affected)\r\n"
              "1> ");
}

// The link breaks while the rows of a SELECT come: what came before the
// break stays in the output, the break is told, and so is the dead link at
// the next batch.
TEST_F(QueryToolTest, ALinkBrokenWhileRowsComeKeepsWhatCameBefore) {
    TALMERIN_SKIP_UNLESS_STANDIN();
    server_->setFaults({testsupport::Fault::DisconnectLate("marker_late")});
    const Run r = RunTool(
        "CREATE TABLE late (a int)\nINSERT INTO late VALUES (1), (2), (3)\nGO\n"
        "PRINT 'before'\nSELECT a AS marker_late FROM late\nGO\nPRINT 'next'\n");
    server_->clearFaults();
    EXPECT_EQ(r.result.exitStatus, 1);
    EXPECT_EQ(r.output,
              "1> 2> 3> (3 rows affected)\r\n"
              "1> 2> 3> before\r\n"
              " marker_late\r\n"
              " -----------\r\n"
              " 1\r\n"
              " 2\r\n"
              " 3\r\n"
              "Unexpected EOF from the server\r\n"
              "Msg 0, Level 16, State 1, Server 127.0.0.1, Line 0\r\n"
              "The batch failed without an error message; the connection may be lost.\r\n"
              "\r\n"
              "Msg 0, Level 16, State 1, Server TALMERIN, Line 0\r\n"
              "Unknown error\r\n"
              "1> 2> Msg 0, Level 16, State 1, Server TALMERIN, Line 0\r\n"
              "Communication link failure\r\n"
              "1> ");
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

    memoryLimitKb_ = 204800;
    timeoutSeconds_ = 600;
    const Run r = RunToolOn(folder_.file("long.sql"), folder_.file("out.txt"));
    EXPECT_EQ(r.result.exitStatus, 0) << r.result.err;
    const std::string& output = r.output;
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

// What the tool writes for a batch it does not send, after its prompts.
std::string Refused(const std::string& why) {
    return "Msg 0, Level 16, State 1, Server 127.0.0.1, Line 0\r\n" + why + "\r\n";
}

const std::string kNulAtLine1 = Refused(
    "Line 1 of the script holds a NUL byte, which no script text holds: the batch was not sent, and the script "
    "is read no further.");

// The script in UTF-16, in either byte order, with or without its mark.
std::string Utf16(const std::u16string& text, bool little, bool mark) {
    std::string bytes;
    std::u16string units = text;
    if (mark) units.insert(units.begin(), u'\xFEFF');
    for (const char16_t u : units) {
        const char high = static_cast<char>(u >> 8);
        const char low = static_cast<char>(u & 0xFF);
        bytes += little ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

struct ScriptBytesCase {
    const char* what;
    std::string script;
    std::string locale;  // the tool's LC_ALL
    std::string output;  // the whole output file
};

void PrintTo(const ScriptBytesCase& c, std::ostream* os) { *os << c.what; }

class QueryToolScriptBytesTest : public QueryToolTest, public ::testing::WithParamInterface<ScriptBytesCase> {};

// Script bytes that cannot reach the server as they are (a NUL, which the
// driver ends the text at; bytes that are no text) keep their batch from it
// and are told, so that the run is not clean; a mark at the start tells the
// encoding and is no text of the script.
TEST_P(QueryToolScriptBytesTest, BatchGoesAsWrittenOrIsRefused) {
    TALMERIN_SKIP_UNLESS_STANDIN();  // the stand-in's server name and statement log
    const ScriptBytesCase& c = GetParam();
    if (locale_t made = newlocale(LC_ALL_MASK, c.locale.c_str(), nullptr)) {
        freelocale(made);
    } else {
        GTEST_SKIP() << "no " << c.locale << " locale on this machine (scripts/install-deps makes one)";
    }
    locale_ = c.locale;
    const std::size_t before = server_->statements().size();
    const Run r = RunTool(c.script);
    EXPECT_EQ(r.output, c.output);
    const bool clean = c.output.find("Msg ") == std::string::npos;
    EXPECT_EQ(r.result.exitStatus, clean ? 0 : 1) << r.result.err;
    for (std::size_t i = before; i < server_->statements().size(); ++i) {
        const std::string sent = server_->statements()[i];
        EXPECT_EQ(sent.find('\0'), std::string::npos);
        EXPECT_EQ(sent.find("must fail"), std::string::npos) << "a refused batch reached the server";
    }
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Scripts, QueryToolScriptBytesTest,
    ::testing::Values(
        ScriptBytesCase{"nul_first", "\0RAISERROR('must fail',16,1)\n"s, "C.UTF-8", "1> 2> " + kNulAtLine1 + "1> "},
        ScriptBytesCase{"nul_in_mid_script", "PRINT 'a'\nGO\nPRINT 'b'\0RAISERROR('must fail',16,1)\nGO\nPRINT 'c'\n"s,
                        "C.UTF-8",
                        "1> 2> a\r\n1> 2> " +
                            Refused("Line 3 of the script holds a NUL byte, which no script text holds: the batch "
                                    "was not sent, and the script is read no further.") +
                            "1> "},
        ScriptBytesCase{"latin1_bytes_under_utf8",
                        "PRINT 'x'\r\nGO\r\nPRINT N'caf\xE9 must fail'\r\nGO\r\nPRINT 'z'\r\n", "C.UTF-8",
                        "1> 2> x\r\n1> 2> " +
                            Refused("Line 3 of the script holds bytes that are not text in the script's character "
                                    "set: the batch was not sent.") +
                            "1> 2> z\r\n1> "},
        // The output is written in the locale's charset too.
        ScriptBytesCase{"latin1_bytes_under_latin1", "PRINT N'caf\xE9'\n", "en_US.ISO-8859-1", "1> 2> caf\xE9\r\n1> "},
        ScriptBytesCase{"utf8_mark", "\xEF\xBB\xBFPRINT N'caf\xC3\xA9'\nGO\nPRINT 'two'\n", "C.UTF-8",
                        "1> 2> caf\xC3\xA9\r\n1> 2> two\r\n1> "},
        ScriptBytesCase{"utf8_mark_before_the_first_go", "\xEF\xBB\xBFGO\nPRINT 'one'\n", "C.UTF-8",
                        "1> 1> 2> one\r\n1> "},
        // The mark says UTF-8, whatever the locale's charset.
        ScriptBytesCase{"utf8_mark_under_latin1", "\xEF\xBB\xBFPRINT N'caf\xC3\xA9'\n", "en_US.ISO-8859-1",
                        "1> 2> caf\xE9\r\n1> "},
        ScriptBytesCase{"utf16le_mark", Utf16(u"PRINT N'caf\u00E9 \U0001F600'\r\nGO\r\nPRINT 'two'\r\n", true, true),
                        "C.UTF-8", "1> 2> caf\xC3\xA9 \xF0\x9F\x98\x80\r\n1> 2> two\r\n1> "},
        ScriptBytesCase{"utf16be_mark", Utf16(u"PRINT N'caf\u00E9 \U0001F600'\nGO\nPRINT 'two'", false, true), "C",
                        "1> 2> caf\xC3\xA9 \xF0\x9F\x98\x80\r\n1> 2> two\r\n1> "},
        ScriptBytesCase{"utf16le_unpaired_surrogate",
                        Utf16(u"PRINT 'one'\nGO\nPRINT N'\xD800 must fail'\nGO\nPRINT 'three'\n", true, true),
                        "C.UTF-8",
                        "1> 2> one\r\n1> 2> " +
                            Refused("Line 3 of the script holds bytes that are not text in the script's character "
                                    "set: the batch was not sent.") +
                            "1> 2> three\r\n1> "},
        ScriptBytesCase{"utf16le_without_mark", Utf16(u"RAISERROR('must fail',16,1)\n", true, false), "C.UTF-8",
                        "1> 2> " + kNulAtLine1 + "1> "},
        // GBK characters whose second bytes are "[" and "]", past the first
        // piece read: the batches are cut on the text, not on those bytes.
        ScriptBytesCase{
            "gbk_second_bytes_that_look_like_brackets",
            "PRINT 'one'\n-- " + std::string(70000, 'x') +
                "\nGO\nDECLARE @\x81\x5B int = 1; PRINT @\x81\x5B\nGO\nPRINT N'0123456789abcdef\x81\x5D'\nGO\n"
                "PRINT 'two'\n",
            "zh_CN.GBK", "1> 2> 3> one\r\n1> 2> 1\r\n1> 2> 0123456789abcdef\x81\x5D\r\n1> 2> two\r\n1> "}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

// A device that gives NUL bytes for ever: the tool refuses it at once.
TEST_F(QueryToolTest, EndlessNulBytesEndTheRunAtOnce) {
    const auto start = std::chrono::steady_clock::now();
    const Run r = RunToolOn("/dev/zero", folder_.file("out.txt"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(r.result.exitStatus, 1);
    EXPECT_EQ(r.output, "1> 2> " + kNulAtLine1 + "1> ");
}

// A script that is a FIFO is read once a writer has come, to its end.
TEST_F(QueryToolTest, ScriptInAFifoIsWaitedForAndRun) {
    const std::string fifo = folder_.file("script.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Run r;
    std::thread tool([&] { r = RunToolOn(fifo, folder_.file("out.txt")); });
    // The tool opens it first, and is still there a moment later.
    int fd = -1;
    for (int i = 0; i < 400 && fd < 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (i >= 40) fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    }
    if (fd >= 0) {
        const std::string script = "PRINT 'from the fifo'\nGO\nPRINT 'second'\n";
        EXPECT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
        close(fd);
    }
    tool.join();
    ASSERT_GE(fd, 0) << "the tool did not hold the FIFO open: " << r.output;
    EXPECT_EQ(r.result.exitStatus, 0) << r.output;
    EXPECT_EQ(r.output, "1> 2> from the fifo\r\n1> 2> second\r\n1> ");
}

// A batch that the tool's memory cannot hold is told as one it cannot send;
// the batches after it run.
TEST_F(QueryToolTest, BatchLargerThanTheToolsMemoryIsReportedAndTheRestRuns) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer's shadow memory does not fit a 200 MB address space";
    LongScript script(folder_.file("big.sql"));
    script.file << "PRINT 'before'\nGO\n";
    const int lines = 12000;  // of 10,000 characters: 120,000,000, under the server's limit
    script.Lines("-- " + std::string(9996, 'm') + "\n", lines);
    script.file << "GO\nPRINT 'after'\n";
    script.file.close();
    for (const char* locale : {"C.UTF-8", "C"}) {  // as read, and in wide characters
        SCOPED_TRACE(locale);
        memoryLimitKb_ = 204800;
        timeoutSeconds_ = 600;
        locale_ = locale;
        const Run r = RunToolOn(folder_.file("big.sql"), folder_.file("out.txt"));
        EXPECT_EQ(r.result.exitStatus, 1) << r.result.err;
        EXPECT_EQ(r.output,
                  "1> 2> before\r\n" + LongScript::Prompts(lines + 1) +
                      Refused("The batch that starts at line 3 of the script is larger than this process can hold "
                              "and was not sent.") +
                      "1> 2> after\r\n1> ");
    }
}

// The server's names hold at most 128 UTF-16 units. The driver would cut a
// longer database name and run the script in the database named by its
// start: the tool refuses it and sends nothing.
TEST_F(QueryToolTest, DatabaseNameOverTheLongestIsRefusedAndNothingIsSent) {
    TALMERIN_SKIP_UNLESS_STANDIN();
    std::string faces;
    for (int i = 0; i < 64; ++i) faces += "\xF0\x9F\x98\x80";
    struct Case {
        std::string name;
        bool fits;
    };
    for (const Case& c : {Case{std::string(128, 'd'), true}, Case{std::string(129, 'd'), false}, Case{faces, true},
                          Case{"a" + faces, false}}) {
        SCOPED_TRACE(c.name);
        locale_ = "C.UTF-8";
        // Where the driver's cut name would lead.
        testsupport::ClientSession admin(*server_, "master", "setup", kUser, kPassword);
        const std::string created = c.fits ? c.name : c.name.substr(0, c.name.size() - (c.name[0] == 'a' ? 4 : 1));
        const auto made = admin.execute("CREATE DATABASE [" + created +
                                        "] ON PRIMARY (NAME = N'long', FILENAME = N'C:\\db\\long.mdf') LOG ON (NAME = "
                                        "N'long_log', FILENAME = N'C:\\db\\long.ldf')");
        ASSERT_TRUE(made.ok) << made.message;
        const std::size_t before = server_->statements().size();
        const Run r = RunTool("PRINT 'ran'\n", kPassword, c.name);
        if (c.fits) {
            EXPECT_EQ(r.output, "1> 2> ran\r\n1> ");
            EXPECT_EQ(r.result.exitStatus, 0);
        } else {
            EXPECT_EQ(r.output, Refused("The database name is longer than 128 characters, the most a SQL Server name "
                                        "may have: nothing was sent.") +
                                    "1> ");
            EXPECT_EQ(r.result.exitStatus, 1);
            EXPECT_EQ(server_->statements().size(), before);
        }
        ASSERT_TRUE(admin.execute("DROP DATABASE [" + created + "]").ok);
    }
}

// The server refuses an identifier longer than its names with its error 103.
TEST_F(QueryToolTest, IdentifierOverTheLongestGetsTheServersError103) {
    TALMERIN_SKIP_UNLESS_STANDIN();  // the stand-in's server name
    const Run r =
        RunTool("CREATE DATABASE [" + std::string(129, 'n') + "]\nGO\nSELECT 1 AS [" + std::string(128, 'c') + "]\n");
    EXPECT_EQ(r.output,
              "1> 2> Msg 103, Level 15, State 1, Server TALMERIN, Line 1\r\nThe identifier that starts with '" +
                  std::string(128, 'n') + "' is too long. Maximum length is 128.\r\n1> 2>  " + std::string(128, 'c') +
                  "\r\n " + std::string(128, '-') + "\r\n 1\r\n\r\n(1 row affected)\r\n1> ");
    EXPECT_EQ(r.result.exitStatus, 1);
}

// The memory for a piece of the script itself runs out: told in the
// output, and nothing is sent.
TEST(QueryToolMemoryTest, ScriptThatCannotBeReadForWantOfMemoryIsTold) {
    testsupport::TempFolder folder("isqlw-memory");
    testsupport::WriteFile(folder.file("setup.sql"), "PRINT 'x'\n");
    platform::ScopedServices saved;
    platform::FaultyFileSystem files(*platform::Current().files);
    files.onReadPiece = [](const std::string&, std::size_t) { throw std::bad_alloc(); };
    platform::Current().files = &files;
    isqlw::Arguments arguments{"Shop Db", kUser, kPassword, folder.file("setup.sql"), folder.file("out.txt")};
    std::string problems;
    EXPECT_EQ(isqlw::RunQueryTool(arguments, problems), 1);
    EXPECT_EQ(problems, "");
    EXPECT_EQ(testsupport::ReadFile(folder.file("out.txt")),
              Refused("The script cannot be run further: this process has no memory left to read it.") + "1> ");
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
    EXPECT_TRUE(folder_.names().empty());
}

// Under a UTF-8 locale the script reaches the driver as it was read, under
// the C locale in wide characters: neither the server nor the output may
// tell.
struct LocaleScript {
    const char* name;
    const char* expected;  // in the output, as the wide path gives it
    const char* script;
};

void PrintTo(const LocaleScript& c, std::ostream* os) { *os << c.name; }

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
    EXPECT_NE(wide.output.find(c.expected), std::string::npos) << wide.output;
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
        LocaleScript{"CharactersBeyondAscii", "x\xF0\x9F\x98\x80y \xC3\xA9 \xE4\xB8\xAD",
                     "CREATE TABLE words (w nvarchar(20), v varchar(20))\r\n"
                     "INSERT INTO words VALUES (N'x\xF0\x9F\x98\x80y \xC3\xA9 \xE4\xB8\xAD', 'caf\xC3\xA9')\r\n"
                     "-- a comment \xF0\x9F\x98\x80 \xC3\xBC\r\n"
                     "GO\r\n"
                     "SELECT w AS [\xC3\xA9\xF0\x9F\x98\x80], v, N'\xF0\x9F\x98\x80' AS face FROM words\r\n"
                     "PRINT N'\xC3\xA4\xF0\x9F\x98\x80'\r\n"
                     "DROP TABLE words\r\n"
                     "GO\r\n"},
        // All four answers after the failed statement, through either call.
        LocaleScript{"AnswersAfterAFailedStatement",
                     "after\r\nMsg 50000, Level 16, State 1, Server TALMERIN, Line 3\r\nsecond\r\n five",
                     "raiserror('first',16,1)\n"
                     "print 'after'\n"
                     "raiserror('second',16,1)\n"
                     "select 5 as five\n"
                     "go\n"},
        // Bytes that form no character: refused whichever way the text
        // would go.
        LocaleScript{"BytesThatFormNoCharacter", "Line 1 of the script holds bytes that are not text",
                     "SELECT N'a\xFF"
                     "b' AS bad\n"
                     "GO\n"
                     "SELECT N'\xF0\x9F\x98\x80' AS fine\n"}),
    [](const ::testing::TestParamInfo<LocaleScript>& row) { return std::string(row.param.name); });

class QueryToolBatchCaseTest : public QueryToolTest, public ::testing::WithParamInterface<isqlw::BatchCase> {};

// What the server receives of each small script is its batches byte for
// byte, each as often as its GO line says; a refused count is told with its
// line of the script, and the run is not clean. Once as it is, and once
// behind a first batch that fills the first 64 KB piece up to a line of the
// case, so that the piece ends inside it.
TEST_P(QueryToolBatchCaseTest, ServerReceivesTheBatchesAsWritten) {
    TALMERIN_SKIP_UNLESS_STANDIN();  // the statement log
    const isqlw::BatchCase& c = GetParam();
    const std::size_t middle = c.script.rfind('\n', c.script.size() / 2);
    const std::size_t cut = middle == std::string::npos ? 0 : middle + 1;
    const std::string filler = "--" + std::string(std::size_t{64} * 1024 - 3 - 3 - cut, 'x') + "\n";
    for (const bool behindFiller : {false, true}) {
        SCOPED_TRACE(behindFiller ? "behind a 64 KB piece" : "alone");
        const std::string script = behindFiller ? filler + "GO\n" + c.script : c.script;
        const int linesBefore = behindFiller ? 2 : 0;
        const std::size_t before = server_->statements().size();
        const Run r = RunTool(script);
        std::vector<std::string> received = server_->statements();
        received.erase(received.begin(), received.begin() + static_cast<long>(before));
        std::vector<std::string> expected = c.sent;
        if (behindFiller) expected.insert(expected.begin(), filler);
        EXPECT_EQ(received, expected);
        std::vector<int> refused;
        const std::string told = "of the script is a GO line whose count is not a whole number from 1 to 2147483647";
        for (std::size_t at = 0; (at = r.output.find(told, at)) != std::string::npos; ++at) {
            const std::size_t line = r.output.rfind("Line ", at);
            refused.push_back(std::stoi(r.output.substr(line + 5)) - linesBefore);
        }
        EXPECT_EQ(refused, c.refused) << r.output;
        EXPECT_EQ(r.result.exitStatus == 0, c.refused.empty() && r.output.find("Msg ") == std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, QueryToolBatchCaseTest, ::testing::ValuesIn(isqlw::BatchCases()),
                         [](const auto& param_info) { return std::string(param_info.param.what); });

// A literal that spans a CR LF holds both: its length is 4, as the script
// holds it.
TEST_F(QueryToolTest, LiteralOverACrLfKeepsBothBytes) {
    const Run r = RunTool("SELECT LEN('a\r\nb') AS n\r\nGO\r\n");
    EXPECT_EQ(r.result.exitStatus, 0) << r.output;
    EXPECT_EQ(r.output, "1> 2> 3>  n\r\n -----------\r\n 4\r\n\r\n(1 row affected)\r\n1> ");
}

// GO 3 runs its batch three times, each time told as usual; GO 0 keeps its
// batch back with a Msg line that names the GO line.
TEST_F(QueryToolTest, GoCountRunsTheBatchThatOftenOrIsRefused) {
    const Run r = RunTool("PRINT 'again'\nGO 3\nPRINT 'never'\nGO 0\nPRINT 'last'\n");
    EXPECT_EQ(r.result.exitStatus, 1);
    EXPECT_EQ(r.output,
              "1> 2> again\r\nagain\r\nagain\r\n"
              "1> 2> Msg 0, Level 16, State 1, Server 127.0.0.1, Line 0\r\n"
              "Line 4 of the script is a GO line whose count is not a whole number from 1 to 2147483647: the batch "
              "was not sent.\r\n"
              "1> 2> last\r\n"
              "1> ");
}

// The server reads block comments that nest, and tells an error at its
// statement's own line of the batch.
TEST_F(QueryToolTest, NestedCommentsPassAndAnErrorNamesItsStatementsLine) {
    TALMERIN_SKIP_UNLESS_STANDIN();  // the stand-in's server name
    const Run r = RunTool("/* a /* b */ c */ PRINT 'one'\r\n/* x\r\n/* y */\r\nGO\r\n*/\r\nselect * from nothere\r\n");
    EXPECT_EQ(r.result.exitStatus, 1);
    EXPECT_EQ(r.output,
              "1> 2> 3> 4> 5> 6> 7> one\r\n"
              "Msg 208, Level 16, State 1, Server TALMERIN, Line 6\r\n"
              "Invalid object name 'nothere'.\r\n"
              "1> ");
}

// A line longer than a piece of the script (64 KB) in a double-byte code
// page: wherever a piece ends, inside a character or after one, the line
// reaches the server whole. Its characters' lead byte 0xB0 looks like a
// UTF-8 continuation byte, so a cut by UTF-8's rules would split them.
TEST_F(QueryToolTest, LongLineInADoubleByteCodePageGoesWholeWhereverAPieceEnds) {
    TALMERIN_SKIP_UNLESS_STANDIN();  // the statement log
    const char* const kGbk = "zh_CN.GBK";
    if (locale_t gbk = newlocale(LC_ALL_MASK, kGbk, nullptr)) {
        freelocale(gbk);
    } else {
        GTEST_SKIP() << "no " << kGbk << " locale on this machine (scripts/install-deps makes one)";
    }
    locale_ = kGbk;
    for (const std::string lead : {"PRINT N'", "PRINT N'x"}) {
        SCOPED_TRACE(lead);
        std::string gbk = lead, utf8 = lead;
        for (int i = 0; i < 40000; ++i) {
            gbk += "\xB0\xA1";       // U+554A in GBK
            utf8 += "\xE5\x95\x8A";  // and in UTF-8
        }
        const std::size_t before = server_->statements().size();
        const Run r = RunTool(gbk + "'\r\nGO\r\n");
        EXPECT_EQ(r.output.find("not text"), std::string::npos) << r.output.substr(0, 300);
        const std::vector<std::string> received = server_->statements();
        ASSERT_EQ(received.size(), before + 1);
        EXPECT_TRUE(received.back() == utf8 + "'\r\n") << received.back().size();
    }
}

}  // namespace
