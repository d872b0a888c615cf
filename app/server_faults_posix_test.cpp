// A whole add answered Yes over a database in use, while the server fails
// it: absent, closing the connection in the middle of each statement, too
// slow for the time-out; and a query tool that never writes its output.
// Each time: the report of the step that failed, no completion marker, no
// statement after the failure, the connection released.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "app/whole_run_test_fixture.h"
#include "db/access/operation_hook.h"
#include "db/server_connection.h"

namespace modTalmerin {
namespace {

const char* const kQuestionStart = "A database with the name 'FaultDb' already exists";

struct ServerFault {
    const char* name;
    std::vector<std::string> rules;  // the stand-in's, while the tool runs
    std::size_t statementsSent;      // how many of the add's six
    std::string logPrefix;           // the log line: this and the description...
    std::string box;                 // ...that the box shows, unless it has a text of its own
    std::string line;                // the whole log line, where no description enters it
    std::size_t pauses = 0;
    bool serverStopped = false;
    bool toolSilent = false;
    bool timeOutShortened = false;
};

void PrintTo(const ServerFault& fault, std::ostream* out) { *out << fault.name; }

class ServerFaults : public apptest::WholeRun, public testing::WithParamInterface<ServerFault> {};

TEST_P(ServerFaults, EndInTheReportOfTheFailedStep) {
    const ServerFault& fault = GetParam();
    faults = fault.rules;
    stopServer = fault.serverStopped;
    toolWrites = !fault.toolSilent;
    if (fault.timeOutShortened) {
        // The 300 seconds of the session, made 1 for every statement.
        dbaccess::SetOperationHook([](dbaccess::Operation operation, const std::string&) {
            if (operation == dbaccess::Operation::Execute) UseServerConnection().SetCommandTimeout(1);
        });
    }
    const apptest::Outcome outcome = Run("a");

    EXPECT_FALSE(outcome.marker);
    EXPECT_TRUE(outcome.released);
    EXPECT_EQ(outcome.pauses, fault.pauses);
    ASSERT_FALSE(outcome.boxes.empty());
    const std::string& box = outcome.boxes.back();
    if (fault.line.empty()) {
        ASSERT_EQ(outcome.log.rfind(fault.logPrefix, 0), 0u) << outcome.log;
        const std::string description =
            outcome.log.substr(fault.logPrefix.size(), outcome.log.size() - 2 - fault.logPrefix.size());
        EXPECT_FALSE(description.empty());
        EXPECT_EQ(box, fault.box.empty() ? description : fault.box);
        EXPECT_EQ(outcome.log, fault.logPrefix + description + "\r\n");
    } else {
        EXPECT_EQ(box, fault.box);
        EXPECT_EQ(outcome.log, fault.line + "\r\n");
    }
    // The question came first wherever the existence query answered.
    const bool asked = fault.statementsSent > 1;
    ASSERT_EQ(outcome.boxes.size(), asked ? 2u : 1u);
    if (asked) {
        EXPECT_EQ(outcome.boxes[0].rfind(kQuestionStart, 0), 0u);
    }
    if (fault.serverStopped) return;
    // Exactly the statements up to the one that failed.
    ASSERT_EQ(outcome.statements.size(), fault.statementsSent);
    // The statements of the add, each as it begins.
    const std::vector<std::string> add = {"select * from sysdatabases where name = N'FaultDb'",
                                          "sp_who",
                                          "KILL " + std::to_string(sessionIds[0]),
                                          "KILL " + std::to_string(sessionIds[1]),
                                          "DROP DATABASE [FaultDb]",
                                          "CREATE DATABASE [FaultDb] ON "};
    for (std::size_t i = 0; i < fault.statementsSent; ++i) {
        EXPECT_EQ(outcome.statements[i].rfind(add[i], 0), 0u) << outcome.statements[i];
        if (i < 5) {
            EXPECT_EQ(outcome.statements[i], add[i]);  // all but the creation whole
        }
    }
}

const std::string kConnection = "Open Connection Error: ";
const std::string kDrop = "Drop Database Error: ";
const std::string kCreate = "Create Database Error: ";

INSTANTIATE_TEST_SUITE_P(
    Add, ServerFaults,
    testing::Values(
        ServerFault{"ServerNotRunning",
                    {},
                    0,
                    kConnection,
                    "Cannot open database requested in this login . Login fails.",
                    "",
                    0,
                    true},
        ServerFault{
            "ClosedDuringTheExistenceQuery", {testsupport::Fault::Disconnect("sysdatabases")}, 1, kDrop, "", ""},
        ServerFault{"ClosedDuringTheSessionList", {testsupport::Fault::Disconnect("sp_who")}, 2, kDrop, "", ""},
        ServerFault{"ClosedDuringAKill", {testsupport::Fault::Disconnect("KILL")}, 3, kDrop, "", ""},
        ServerFault{"ClosedDuringTheDrop", {testsupport::Fault::Disconnect("DROP DATABASE")}, 5, kDrop, "", ""},
        ServerFault{"ClosedDuringTheCreation", {testsupport::Fault::Disconnect("CREATE DATABASE")}, 6, kCreate, "", ""},
        ServerFault{"CreationBeyondTheTimeOut",
                    {testsupport::Fault::Delay("CREATE DATABASE", 3)},
                    6,
                    kCreate,
                    "The connection to the server has timed out",
                    "",
                    0,
                    false,
                    false,
                    true},
        ServerFault{
            "QueryToolNeverWrites",
            {},
            6,
            "",
            "Database may not be completed",
            "Open Script file('C:\\Temp\\OutputFile.sql') Error: Unable to open file. Database may not be completed",
            12,  // the one its end cut short, then eleven of 30 s
            false,
            true}),
    [](const testing::TestParamInfo<ServerFault>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace modTalmerin
