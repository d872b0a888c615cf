/*
 * Drives Connection and Recordset against the server of the AccessTest fixture and checks the
 * results, the failure numbers and the state left behind. FailureOf turns an expected exception
 * into a value, so that number and description can be compared after the call. Tests that need an
 * injected fault set it on the shared server and clear it before their checks, so a failed check
 * cannot carry it into the next test.
 */
#include "db/access/connection.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/failure.h"
#include "db/access/access_test_fixture.h"
#include "db/access/failure_numbers.h"
#include "db/access/recordset.h"

namespace dbaccess::testing {
namespace {

using modTalmerin::Failure;

// Runs the call and returns the failure it raised.
Failure FailureOf(const std::function<void()>& call) {
    // Only Failure is caught; an exception of another type goes on to GoogleTest, which reports it
    // against the test.
    try {
        call();
    } catch (const Failure& f) {
        return f;
    }
    // FAIL would return without a value, which this return type does not allow. ADD_FAILURE marks
    // the test as failed and goes on, so the caller still gets an object to inspect.
    ADD_FAILURE() << "no failure raised";
    return Failure(0, "");
}

class ConnectionTest : public AccessTest {};

TEST_F(ConnectionTest, OpensWithTheLoginInTheStringAndCloses) {
    Connection c;
    EXPECT_EQ(c.State(), kStateClosed);
    c.Open(ConnectionString());
    EXPECT_EQ(c.State(), kStateOpen);
    // The names come from the server, so they show which login and database it really took.
    std::unique_ptr<Recordset> rs = c.Execute("SELECT SUSER_SNAME() AS who, DB_NAME() AS db");
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->Field("who"), std::optional<std::string>(kUser));
    EXPECT_EQ(rs->Field("db"), std::optional<std::string>("master"));
    // The row set is still alive here; Close releases it first, and its own destructor runs later.
    c.Close();
    EXPECT_EQ(c.State(), kStateClosed);
}

TEST_F(ConnectionTest, RefusedLoginGivesAuthenticationFailedWithoutThePassword) {
    // Needs no fault, since the password itself is wrong. The last check makes sure that it is not
    // repeated in the description.
    const Failure wrong = FailureOf([] { Connection().Open(ConnectionString(kUser, "Pw;x{y8")); });
    EXPECT_EQ(wrong.Number, kAuthenticationFailed);
    EXPECT_NE(wrong.Description.find("Login failed"), std::string::npos) << wrong.Description;
    EXPECT_EQ(wrong.Description.find("Pw;x{y8"), std::string::npos);

    // Placed in mid-test because only the part below injects a fault; the wrong password above is
    // checked either way.
    TALMERIN_SKIP_UNLESS_STANDIN();
    Server().setFaults({testsupport::Fault::RefuseLogin(kUser)});
    // The login data is right this time and the refusal comes from the fault alone, so it is the
    // real password that must not show up.
    const Failure refused = FailureOf([] { Connection().Open(ConnectionString()); });
    Server().clearFaults();
    EXPECT_EQ(refused.Number, kAuthenticationFailed);
    EXPECT_EQ(refused.Description.find(kPassword), std::string::npos) << refused.Description;
}

// Stops its server: a suite of its own.
class ServerGoneTest : public AccessTest {};

TEST_F(ServerGoneTest, ServerNotRunningGivesUnspecifiedErrorWithTheDriversText) {
    TALMERIN_SKIP_UNLESS_STANDIN();
    Server().stop();
    Connection c;
    // The number differs from that of a refused login, so callers can tell the two apart. The
    // state is closed afterwards because Open gives up its handles before it throws.
    const Failure f = FailureOf([&] { c.Open(ConnectionString()); });
    EXPECT_EQ(f.Number, kUnspecifiedError);
    EXPECT_FALSE(f.Description.empty());
    EXPECT_EQ(f.Description.find(kPassword), std::string::npos) << f.Description;
    EXPECT_EQ(c.State(), kStateClosed);
}

struct StatementCase {
    const char* what;
    // When empty, the case is not skipped and the statement alone has to cause the failure.
    std::vector<std::string> faults;
    std::string statement;
    std::int32_t number;
    std::string description;  // empty: any text
};

// Names the case in test output, instead of its bytes.
void PrintTo(const StatementCase& c, std::ostream* os) { *os << c.what; }

// WithParamInterface adds just the parameter. TestWithParam would bring in a second Test base
// beside the one from AccessTest.
class StatementFailureTest : public AccessTest, public ::testing::WithParamInterface<StatementCase> {};

TEST_P(StatementFailureTest, MapsToTheNumberAndDescription) {
    const StatementCase& c = GetParam();
    if (!c.faults.empty()) {
        TALMERIN_SKIP_UNLESS_STANDIN();
        Server().setFaults(c.faults);
    }
    std::unique_ptr<Connection> connection = Open();
    // One second makes the time_out case end on this bound instead of waiting out its delay of 10.
    connection->SetCommandTimeout(1);
    const Failure f = FailureOf([&] { connection->Execute(c.statement); });
    // Runs for cases without faults as well, and before the checks.
    Server().clearFaults();
    EXPECT_EQ(f.Number, c.number) << f.Description;
    if (!c.description.empty()) {
        EXPECT_EQ(f.Description, c.description);
    } else {
        EXPECT_FALSE(f.Description.empty());
    }
}

// A std::string, so that + with a literal builds the expected descriptions below.
const std::string kPrefix = kServerMessagePrefix;

// The batches test how Run walks through results. In error_after_a_row_count the INSERT yields no
// columns, so Run moves on and meets the error of DROP DATABASE through SQLMoreResults. In
// first_error_of_several the PRINT must not count as an error, and the first of the two errors is
// the one reported. Number 18456 with a login text still gives kErrorsInCommand, because the
// failure arises in a statement and not in Open. Each injected fault carries a marker that its
// statement repeats as a column name.
INSTANTIATE_TEST_SUITE_P(
    Table, StatementFailureTest,
    ::testing::Values(
        StatementCase{
            "raised_error", {}, "RAISERROR('Boom: it failed.', 16, 1)", kErrorsInCommand, kPrefix + "Boom: it failed."},
        StatementCase{"missing_object",
                      {},
                      "SELECT * FROM NoSuchTable",
                      kErrorsInCommand,
                      kPrefix + "Invalid object name 'NoSuchTable'."},
        StatementCase{"first_error_of_several",
                      {},
                      "PRINT 'only information'\nRAISERROR('first one', 16, 1)\n"
                      "RAISERROR('second one', 16, 1)",
                      kErrorsInCommand,
                      kPrefix + "first one"},
        StatementCase{"error_after_a_row_count",
                      {},
                      "CREATE TABLE exec_table (a int)\nINSERT INTO exec_table VALUES (1)\nDROP DATABASE NoSuchDb",
                      kErrorsInCommand,
                      ""},
        StatementCase{"injected_login_number_is_no_login_failure",
                      {testsupport::Fault::Fail("marker_one", 18456, 14, "Login failed for user 'x'.")},
                      "SELECT 1 AS marker_one",
                      kErrorsInCommand,
                      kPrefix + "Login failed for user 'x'."},
        StatementCase{"time_out",
                      {testsupport::Fault::Delay("marker_slow", 10)},
                      "SELECT 1 AS marker_slow",
                      kAbortLimitReached,
                      ""},
        StatementCase{"connection_lost",
                      {testsupport::Fault::Disconnect("marker_cut")},
                      "SELECT 1 AS marker_cut",
                      kUnspecifiedError,
                      ""}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

TEST_F(ConnectionTest, ExecuteHandsBackTheFirstRowSetOrNone) {
    std::unique_ptr<Connection> c = Open();
    // PRINT yields a message but no columns, so Run reaches the end of the batch and returns
    // nullptr.
    EXPECT_EQ(c->Execute("PRINT 'nothing to read'"), nullptr);
    EXPECT_EQ(c->Execute("CREATE TABLE exec_table (a int)", kCommandText), nullptr);
    // Three results: the row count of the INSERT is passed over, the row set with 7 is returned,
    // and the one with 99 is dropped with the statement.
    std::unique_ptr<Recordset> rs =
        c->Execute("INSERT INTO exec_table VALUES (7)\nSELECT a FROM exec_table\nSELECT 99 AS b");
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->Field("a"), std::optional<std::string>("7"));
    rs->Close();
    // The rest was released: the connection takes the next statement.
    rs = c->Execute("SELECT 5 AS c");
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->Field("c"), std::optional<std::string>("5"));
}

TEST_F(ConnectionTest, ClosedOrNeverOpenedObjectsGiveObjectClosed) {
    Connection never;
    Recordset unopened;
    std::unique_ptr<Connection> closed = Open();
    // This row set outlives the Close of its connection, which releases it; later uses must fail
    // instead of reading old rows.
    std::unique_ptr<Recordset> orphan = closed->Execute("SELECT 1 AS a");
    ASSERT_NE(orphan, nullptr);
    closed->Close();
    // A second connection that stays open, so the failures of closedRows can come only from its
    // own Close.
    std::unique_ptr<Connection> open = Open();
    Recordset closedRows;
    closedRows.Open("SELECT 1 AS a", *open);
    closedRows.Close();

    // The lambdas capture by reference and run in the loop below. Each is expected to fail without
    // changing its object, so the order of the entries does not matter.
    const std::vector<std::pair<const char*, std::function<void()>>> uses = {
        {"execute on a new connection", [&] { never.Execute("SELECT 1"); }},
        {"close of a new connection", [&] { never.Close(); }},
        {"execute after close", [&] { closed->Execute("SELECT 1"); }},
        {"second close", [&] { closed->Close(); }},
        {"row set on a closed connection", [&] { Recordset().Open("SELECT 1 AS a", *closed); }},
        {"EOF of a row set never opened", [&] { unopened.Eof(); }},
        {"BOF of a row set never opened", [&] { unopened.Bof(); }},
        {"field of a row set never opened", [&] { unopened.Field("a"); }},
        {"close of a row set never opened", [&] { unopened.Close(); }},
        {"EOF of a closed row set", [&] { closedRows.Eof(); }},
        {"move of a closed row set", [&] { closedRows.MoveNext(); }},
        {"row set whose connection closed", [&] { orphan->Eof(); }},
    };
    for (const auto& [what, use] : uses) {
        EXPECT_EQ(FailureOf(use).Number, kObjectClosed) << what;
    }
    // State answers for a released row set, where Eof throws.
    EXPECT_EQ(orphan->State(), kStateClosed);
}

TEST_F(ConnectionTest, MisuseIsRefusedWithAdosNumbersAndLeavesTheObjectsAsTheyWere) {
    std::unique_ptr<Connection> c = Open();
    // Differs from the default of 30, so a refused call that stored -1 or reset the value would
    // show in the check below.
    c->SetCommandTimeout(300);
    Recordset rows;
    // Kept open through all the misuses. Had the second Open of the connection dropped its handles
    // before refusing, this row set would be released and the value 4 no longer readable.
    rows.Open("SELECT 4 AS n", *c);

    struct Misuse {
        const char* what;
        std::function<void()> use;
        std::int32_t number;
        std::string description;
    };
    // Compared word for word, unlike driver texts, which other tests only require to be non-empty.
    const std::string openText = "Operation is not allowed when the object is open.";
    const std::string argumentText =
        "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one "
        "another.";
    const std::vector<Misuse> misuses = {
        {"second open of a connection", [&] { c->Open(ConnectionString()); }, kObjectOpen, openText},
        {"second open of a row set", [&] { rows.Open("SELECT 5 AS n", *c); }, kObjectOpen, openText},
        {"negative time-out", [&] { c->SetCommandTimeout(-1); }, kInvalidArgument, argumentText},
        {"unknown execute option", [&] { c->Execute("SELECT 1", 4); }, kInvalidArgument, argumentText},
    };
    for (const Misuse& m : misuses) {
        const Failure f = FailureOf(m.use);
        EXPECT_EQ(f.Number, m.number) << m.what;
        EXPECT_EQ(f.Description, m.description) << m.what;
    }

    EXPECT_EQ(c->State(), kStateOpen);
    EXPECT_EQ(c->CommandTimeout(), 300);
    EXPECT_EQ(rows.Field("n"), std::optional<std::string>("4"));
    // A fresh statement proves that the connection still works, beyond merely reporting itself
    // open.
    std::unique_ptr<Recordset> rs = c->Execute("SELECT 6 AS n");
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->Field("n"), std::optional<std::string>("6"));
}

TEST_F(ConnectionTest, TheConnectionStaysUsableAfterAStatementFails) {
    std::unique_ptr<Connection> c = Open();
    // The failed statement's handle is freed as the exception unwinds Run, so the next Execute
    // starts with a new one.
    EXPECT_EQ(FailureOf([&] { c->Execute("SELECT * FROM Nowhere"); }).Number, kErrorsInCommand);
    std::unique_ptr<Recordset> rs = c->Execute("SELECT 3 AS n");
    ASSERT_NE(rs, nullptr);
    // Asks for "N" although the column is named "n": field names are matched without regard to
    // case.
    EXPECT_EQ(rs->Field("N"), std::optional<std::string>("3"));
}

}  // namespace
}  // namespace dbaccess::testing
