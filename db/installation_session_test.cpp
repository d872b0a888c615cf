// The installation session against the stand-in: open, dispatch, close, and
// its failure path.
#include "db/installation_session.h"

#include <gtest/gtest.h>

#include "common/failure.h"
#include "db/access/failure_numbers.h"
#include "db/database_test_fixture.h"

namespace modTalmerin {
namespace {

// Both texts are compared whole with what the box shows, so a change of wording or spacing, such
// as the blank before the full stop in the second, fails the tests.
const std::string kLoginFailedText =
    "Login failed for user or General network error. Check your network documentation.";
const std::string kCannotOpenText = "Cannot open database requested in this login . Login fails.";

// Adds nothing to its base; it gives these tests a suite name of their own and the parameterized
// fixtures below a common parent.
class InstallationSession : public dbtest::DatabaseWork {};

struct OpenFailure {
    const char* what;
    bool stopServer;
    std::string password;  // empty: the right one
    std::string box;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.what; }

class RefusedOpen : public InstallationSession, public testing::WithParamInterface<OpenFailure> {};

// The run is asked to remove a database that exists, so a dispatch after the failed open would
// show as a statement or as a missing database.
TEST_P(RefusedOpen, ReportsOnceAndDispatchesNothing) {
    const OpenFailure& c = GetParam();
    CreateDatabaseOnServer("[MyDb]");
    RunSettings.DatabaseName = "MyDb";
    if (!c.password.empty()) RunSettings.Password = c.password;
    // Taken after the CREATE, so that only statements sent by the run itself count.
    const std::size_t mark = StatementCount();
    // Stopped last, because creating the database needs a running server.
    if (c.stopServer) server.stop();

    RunInstallation("r");

    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, c.box);
    EXPECT_EQ(boxes.Shown()[0].style, platform::BoxStyle::Error);
    const std::string log = OutputLog();
    const std::string prefix = "Open Connection Error: ";
    // A backward search from position 0 can match only at 0, so this asks whether the log starts
    // with the prefix.
    ASSERT_EQ(log.rfind(prefix, 0), 0u) << log;
    // The 2 is the closing line break: the prefix has 23 characters, so a log of 25 holds no
    // description and fails.
    EXPECT_GT(log.size(), prefix.size() + 2) << "no description after the prefix";
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "one line only";
    EXPECT_EQ(log.find(RunSettings.Password), std::string::npos) << "the password reached the log";
    EXPECT_FALSE(MarkerWritten());
    EXPECT_EQ(ServerConnection, nullptr);
    // A stopped server cannot be asked, so its statements and databases are checked only in the
    // other case.
    if (!c.stopServer) {
        ExpectStatementsFrom(mark, {});
        EXPECT_TRUE(DatabaseOnServer("'MyDb'"));
    }
}

INSTANTIATE_TEST_SUITE_P(Open, RefusedOpen,
                         testing::Values(OpenFailure{"WrongPassword", false, "not the password", kLoginFailedText},
                                         OpenFailure{"ServerNotRunning", true, "", kCannotOpenText}),
                         [](const testing::TestParamInfo<OpenFailure>& p) { return std::string(p.param.what); });

// A wrong password that is also a piece of the driver's text leaves that
// text as the driver gave it.
class PasswordInTheMessage : public InstallationSession, public testing::WithParamInterface<const char*> {};

// Each parameter occurs in the driver's message, as "e" does in "FreeTDS", so blanking out the
// password wherever it appears would garble the line compared below.
TEST_P(PasswordInTheMessage, LogsTheDriversTextUnchanged) {
    RunSettings.Password = GetParam();

    RunInstallation("r");

    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, kLoginFailedText);
    EXPECT_EQ(OutputLog(),
              "Open Connection Error: [FreeTDS][SQL Server]Login failed for user '" + server.login() + "'.\r\n");
}

INSTANTIATE_TEST_SUITE_P(Passwords, PasswordInTheMessage, testing::Values("e", "a", "S", "l", "failed"),
                         [](const testing::TestParamInfo<const char*>& p) {
                             // The index makes each name unique, as gtest requires: "e0", "a1" and
                             // so on up to "failed4".
                             return std::string(p.param) + std::to_string(p.index);
                         });

// Capital "R" is neither "a" nor "r": the choice is matched by exact letter case, and an unknown
// one ends without box, log or marker.
TEST_F(InstallationSession, OtherChoiceOpensAndClosesOnly) {
    CreateDatabaseOnServer("[MyDb]");
    RunSettings.DatabaseName = "MyDb";
    const std::size_t mark = StatementCount();

    RunInstallation("R");

    EXPECT_TRUE(boxes.Shown().empty());
    ExpectStatementsFrom(mark, {});
    EXPECT_FALSE(testsupport::FileExists(RunSettings.OutputFile));
    EXPECT_FALSE(MarkerWritten());
    EXPECT_EQ(ServerConnection, nullptr);
    EXPECT_TRUE(DatabaseOnServer("'MyDb'"));
}

TEST_F(InstallationSession, RemoveClosesAndReleasesTheConnection) {
    CreateDatabaseOnServer("[MyDb]");
    RunSettings.DatabaseName = "MyDb";

    RunInstallation("r");

    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_TRUE(MarkerWritten());
    EXPECT_EQ(ServerConnection, nullptr);
    EXPECT_FALSE(DatabaseOnServer("'MyDb'"));
}

TEST_F(InstallationSession, AddAnsweredNoCreatesNothing) {
    CreateDatabaseOnServer("[MyDb]");
    RunSettings.DatabaseName = "MyDb";
    // Path and sizes are valid for a create, so the answer No alone keeps the run from going on to
    // make a database.
    RunSettings.DatabasePath = "C:\\Data";
    RunSettings.PrimaryFileSize = "10";
    RunSettings.LogFileSize = "5";
    // Queued before the run, since the question is asked and answered while the run is going on.
    boxes.AnswerNext(platform::BoxAnswer::No);
    const std::size_t mark = StatementCount();

    RunInstallation("a");

    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].style, platform::BoxStyle::Question);
    // The existence query is the one statement sent: no session list, no DROP, no CREATE.
    ExpectStatementsFrom(mark, std::vector<std::string>{"select * from sysdatabases where name = N'MyDb'"});
    EXPECT_EQ(OutputLog(), "Drop Database : Database still exists\r\n");
    EXPECT_FALSE(MarkerWritten());
    EXPECT_EQ(ServerConnection, nullptr);
}

// Whether the drop's failure was reported or its report failed too, add
// creates nothing after it.
class AddWhoseDropFails : public InstallationSession, public testing::WithParamInterface<bool> {};

TEST_P(AddWhoseDropFails, CreatesNothing) {
    TALMERIN_SKIP_UNLESS_STANDIN();
    const bool logWritable = GetParam();
    CreateDatabaseOnServer("[MyDb]");
    RunSettings.DatabaseName = "MyDb";
    RunSettings.DatabasePath = "C:\\Data";
    RunSettings.PrimaryFileSize = "10";
    RunSettings.LogFileSize = "5";
    // A file in a folder that does not exist cannot be opened, so writing the report fails.
    if (!logWritable) RunSettings.OutputFile = folder.file("missing folder/output.log");
    server.setFaults({testsupport::Fault::Fail("DROP DATABASE", 3701, 16, "The drop is refused.")});
    boxes.AnswerNext(platform::BoxAnswer::Yes);
    const std::size_t mark = StatementCount();

    bool failed = false;
    try {
        RunInstallation("a");
    } catch (const Failure&) {
        failed = true;
    }

    EXPECT_EQ(failed, !logWritable);
    // No KILL is expected between sp_who and the drop, as the test opens no session on MyDb, and
    // no CREATE may follow the refusal.
    ExpectStatementsFrom(mark, {"select * from sysdatabases where name = N'MyDb'", "sp_who", "DROP DATABASE [MyDb]"});
    // The question and the drop's report make two; when the log fails too, that failure is shown
    // in a third.
    ASSERT_EQ(boxes.Shown().size(), logWritable ? 2u : 3u);
    EXPECT_EQ(boxes.Shown()[0].style, platform::BoxStyle::Question);
    EXPECT_EQ(boxes.Shown()[1].text, "The drop is refused.");
    if (logWritable) {
        EXPECT_EQ(OutputLog(),
                  "Drop Database Error: [Microsoft][ODBC SQL Server Driver][SQL Server]"
                  "The drop is refused.\r\n");
    }
    EXPECT_FALSE(MarkerWritten());
}

INSTANTIATE_TEST_SUITE_P(Log, AddWhoseDropFails, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& p) {
                             return std::string(p.param ? "Writable" : "Unwritable");
                         });

// The output log cannot be written: each report shows its box and then
// fails, and its failure goes on to the next path out.
TEST_F(InstallationSession, UnwritableLogWhenTheOpenFailsEndsTheRunAfterTheBox) {
    RunSettings.OutputFile = folder.file("missing folder/output.log");
    RunSettings.Password = "not the password";

    EXPECT_THROW(RunInstallation("r"), Failure);

    // The one box shows the order of a report: the box comes before the log write, so the user
    // still sees why the open failed.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, kLoginFailedText);
    EXPECT_FALSE(testsupport::FileExists(RunSettings.OutputFile));
}

TEST_F(InstallationSession, UnwritableLogWhenTheDropFailsShowsBothBoxes) {
    TALMERIN_SKIP_UNLESS_STANDIN();
    CreateDatabaseOnServer("[MyDb]");
    RunSettings.DatabaseName = "MyDb";
    RunSettings.OutputFile = folder.file("missing folder/output.log");
    server.setFaults({testsupport::Fault::Fail("DROP DATABASE", 3701, 16, "The drop is refused.")});

    try {
        RunInstallation("r");
        // ADD_FAILURE records the failure and goes on, so the two checks after the catch still
        // run.
        ADD_FAILURE() << "the run did not end with the file failure";
    } catch (const Failure& failure) {
        ASSERT_EQ(boxes.Shown().size(), 2u);
        EXPECT_EQ(boxes.Shown()[0].text, "The drop is refused.");
        // The second box is the connection path's: the file failure's own
        // description, since its number has no text there.
        EXPECT_EQ(boxes.Shown()[1].text, failure.Description);
        // Keeps the comparison above from passing with two empty texts.
        EXPECT_FALSE(failure.Description.empty());
    }
    EXPECT_FALSE(testsupport::FileExists(RunSettings.OutputFile));
    EXPECT_FALSE(MarkerWritten());
}

}  // namespace
}  // namespace modTalmerin
