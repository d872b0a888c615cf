#include "db/access/batch.h"

#include <gtest/gtest.h>

#include <atomic>

#include "common/failure.h"
#include "db/access/access_test_fixture.h"
#include "db/access/failure_numbers.h"
#include "db/access/statement_calls.h"

namespace dbaccess::testing {
namespace {

// Writes down what a batch gives back, one line per event.
class Recorder : public BatchOutput {
public:
    void OnMessage(const Message& m) override {
        if (m.IsInformation()) {
            events.push_back("info: " + m.ServerText());
        } else {
            events.push_back("error " + std::to_string(m.number) + " class " + std::to_string(m.severity) + " line " +
                             std::to_string(m.line) + (m.FromServer() ? " server " + m.server : " driver") + ": " +
                             m.ServerText());
        }
    }
    void OnResultSet(const std::vector<Column>& columns) override {
        std::string e = "columns:";
        for (const Column& c : columns) e += " " + c.name;
        events.push_back(e);
    }
    // A null is spelled out, so that it cannot pass for an empty text: the values 2 and null give
    // "row: 2 <null>".
    void OnRow(const std::vector<std::optional<std::string>>& values) override {
        std::string e = "row:";
        for (const auto& v : values) e += " " + (v ? *v : std::string("<null>"));
        events.push_back(e);
    }
    // "untold" marks a set for which the server gave no count; the number before it is then still
    // the rows that were fetched.
    void OnResultSetEnd(long long rows, bool countTold) override {
        events.push_back("end " + std::to_string(rows) + (countTold ? "" : " untold"));
    }
    void OnRowsAffected(long long rows) override { events.push_back("affected " + std::to_string(rows)); }

    // In order of arrival and not cleared between batches, so a test takes a fresh Recorder for
    // each batch it checks.
    std::vector<std::string> events;
};

class BatchTest : public AccessTest {};

TEST_F(BatchTest, WalksEveryResultAndMessageInOrder) {
    TALMERIN_SKIP_UNLESS_STANDIN();  // the server's name in messages
    std::unique_ptr<Connection> c = Open();
    Recorder r;
    const bool clean = RunBatch(*c,
                                "PRINT 'starting'\n"
                                "CREATE TABLE items (id int, label nvarchar(20) NULL)\n"
                                "INSERT INTO items VALUES (1, N'één'), (2, NULL)\n"
                                "SELECT id, label FROM items\n"
                                "RAISERROR('half way', 16, 1)\n"
                                "SELECT COUNT(*) AS n FROM items\n"
                                "RAISERROR('only a note', 10, 1)\n",
                                r);
    EXPECT_FALSE(clean);
    const std::vector<std::string> expected = {
        "info: starting",
        "affected 2",
        "columns: id label",
        "row: 1 één",
        "row: 2 <null>",
        "end 2",
        "error 50000 class 16 line 5 server TALMERIN: half way",
        "columns: n",
        "row: 2",
        "end 1",
        "info: only a note",
    };
    EXPECT_EQ(r.events, expected);
}

// Whole numbers come bound as numbers and are written in decimal, the
// extremes and nulls included.
// A row set without rows keeps the counts of the statements after it.
TEST_F(BatchTest, CountsAfterARowSetWithoutRowsAreKept) {
    std::unique_ptr<Connection> c = Open();
    Recorder r;
    EXPECT_TRUE(RunBatch(*c,
                         "CREATE TABLE #e (a int)\n"
                         "SELECT a FROM #e\n"
                         "INSERT INTO #e VALUES (1), (2)\n"
                         "SELECT a FROM #e WHERE a = 5\n"
                         "UPDATE #e SET a = 3 WHERE a = 1\n"
                         "SELECT a FROM #e WHERE a = 5\n"
                         "DELETE FROM #e WHERE a = 5\n"
                         "SELECT a FROM #e WHERE a = 3",
                         r));
    EXPECT_EQ(r.events,
              (std::vector<std::string>{"columns: a", "end 0", "affected 2", "columns: a", "end 0", "affected 1",
                                        "columns: a", "end 0", "affected 0", "columns: a", "row: 3", "end 1"}));
}

// The first row holds the lowest int, the lowest smallint and the highest tinyint. A tinyint has
// no sign: read as a signed byte, 255 would come out as -1.
TEST_F(BatchTest, WholeNumbersComeInDecimal) {
    std::unique_ptr<Connection> c = Open();
    Recorder r;
    EXPECT_TRUE(RunBatch(*c,
                         "CREATE TABLE whole (a int NULL, b smallint, c tinyint, t varchar(3))\n"
                         "INSERT INTO whole VALUES (-2147483648, -32768, 255, 'x'), (NULL, 0, 0, NULL)\n"
                         "SELECT a, b, c, t FROM whole\n",
                         r));
    EXPECT_EQ(r.events, (std::vector<std::string>{"affected 2", "columns: a b c t", "row: -2147483648 -32768 255 x",
                                                  "row: <null> 0 0 <null>", "end 2"}));
}

// The first batch fails on purpose, to show that its error neither spoils the connection nor
// carries over into the next result.
TEST_F(BatchTest, CleanBatchReturnsTrueAndTheConnectionGoesOn) {
    std::unique_ptr<Connection> c = Open();
    Recorder first;
    EXPECT_FALSE(RunBatch(*c, "SELECT * FROM NotThere", first));
    ASSERT_EQ(first.events.size(), 1u);
    // Only the start is compared, as the server's name and the wording that follow may differ from
    // one server to another.
    EXPECT_EQ(first.events[0].rfind("error 208 class 16 line 1 server ", 0), 0u) << first.events[0];
    Recorder second;
    EXPECT_TRUE(RunBatch(*c, "SET NOCOUNT ON\nPRINT 'fine'\nSELECT 1 AS one", second));
    // Under SET NOCOUNT ON the row still arrives and is counted here as 1, but the server's own
    // count is missing, hence "untold".
    EXPECT_EQ(second.events, (std::vector<std::string>{"info: fine", "columns: one", "row: 1", "end 1 untold"}));
}

// The time-out comes before the cut, because the connection must survive the first and cannot
// survive the second.
TEST_F(BatchTest, DriverFailuresEndTheBatchAsErrors) {
    TALMERIN_SKIP_UNLESS_STANDIN();
    Server().setFaults({testsupport::Fault::Delay("marker_slow", 10), testsupport::Fault::Disconnect("marker_cut")});
    std::unique_ptr<Connection> c = Open();
    // ODBC takes this in seconds. It is set on the statement anew for each batch, so it holds for
    // the later batches of this test too.
    c->SetCommandTimeout(1);
    Recorder slow;
    EXPECT_FALSE(RunBatch(*c, "SELECT 1 AS marker_slow", slow));
    ASSERT_FALSE(slow.events.empty());
    EXPECT_NE(slow.events[0].find("driver"), std::string::npos) << slow.events[0];
    Recorder after;
    EXPECT_TRUE(RunBatch(*c, "SELECT 2 AS b", after)) << "the time-out left the connection usable";
    Recorder cut;
    EXPECT_FALSE(RunBatch(*c, "SELECT 1 AS marker_cut", cut));
    Recorder dead;
    EXPECT_FALSE(RunBatch(*c, "SELECT 3 AS c", dead));
    // What the driver says about a lost link is left open; it is enough that each batch shows some
    // error, be it the driver's or the one RunBatch supplies when there is none to read.
    for (const auto* events : {&cut.events, &dead.events}) {
        const bool hasError =
            std::any_of(events->begin(), events->end(), [](const std::string& e) { return e.rfind("error", 0) == 0; });
        EXPECT_TRUE(hasError);
    }
}

// A statement that fails without ending the batch: the driver manager gives
// up on the batch there, the rest of it still comes.
struct FailedStatementCase {
    const char* name;
    const char* batch;
    // The complete list expected, in order, so an event too many fails the test as much as a
    // missing one.
    std::vector<std::string> events;
};

// GoogleTest finds this by its name and argument type and prints the case's name in place of its
// raw bytes.
void PrintTo(const FailedStatementCase& c, std::ostream* os) { *os << c.name; }

class FailedStatementTest : public AccessTest, public ::testing::WithParamInterface<FailedStatementCase> {};

// Every case holds at least one error, so both runs must return false. A batch run twice must also
// clean up after itself: the temporary table of RowsAffected lives as long as the connection, and
// without its DROP the second CREATE would fail.
TEST_P(FailedStatementTest, TheRestOfTheBatchComesAndTheNextBatchRuns) {
    TALMERIN_SKIP_UNLESS_STANDIN();  // the server's name in messages
    std::unique_ptr<Connection> c = Open();
    // Twice on the same connection: the first run left nothing behind.
    for (int run = 1; run <= 2; ++run) {
        Recorder r;
        EXPECT_FALSE(RunBatch(*c, GetParam().batch, r));
        EXPECT_EQ(r.events, GetParam().events) << "run " << run;
    }
    Recorder next;
    // A clean batch must return true again, with no result left over from the failed ones in front
    // of its own.
    EXPECT_TRUE(RunBatch(*c, "PRINT 'next'\nSELECT 6 AS six", next));
    EXPECT_EQ(next.events, (std::vector<std::string>{"info: next", "columns: six", "row: 6", "end 1"}));
}

INSTANTIATE_TEST_SUITE_P(
    Batches, FailedStatementTest,
    ::testing::Values(
        FailedStatementCase{
            "MessagesAndAResult",
            "raiserror('first',16,1)\nprint 'after'\nraiserror('second',16,1)\nselect 5 as five",
            {"error 50000 class 16 line 1 server TALMERIN: first", "info: after",
             "error 50000 class 16 line 3 server TALMERIN: second", "columns: five", "row: 5", "end 1"}},
        FailedStatementCase{"RowsAffected",
                            "RAISERROR('first', 16, 1)\nCREATE TABLE #t (a int)\nINSERT INTO #t VALUES (1), (2)\n"
                            "DROP TABLE #t",
                            {"error 50000 class 16 line 1 server TALMERIN: first", "affected 2"}},
        FailedStatementCase{"ErrorLast",
                            "RAISERROR('first', 16, 1)\nRAISERROR('last', 16, 1)",
                            {"error 50000 class 16 line 1 server TALMERIN: first",
                             "error 50000 class 16 line 2 server TALMERIN: last"}},
        FailedStatementCase{
            "ResultsAndErrorsAfter",
            "RAISERROR('first', 16, 1)\nSELECT 1 AS one\nRAISERROR('middle', 16, 1)\n"
            "SELECT 2 AS two\nRAISERROR('note', 10, 1)",
            {"error 50000 class 16 line 1 server TALMERIN: first", "columns: one", "row: 1", "end 1",
             "error 50000 class 16 line 3 server TALMERIN: middle", "columns: two", "row: 2", "end 1", "info: note"}},
        // An error that ends the batch on the server ends it here too.
        FailedStatementCase{"BatchEndingError",
                            "SELECT * FROM NotThere\nSELECT 7 AS seven",
                            {"error 208 class 16 line 1 server TALMERIN: Invalid object name 'NotThere'."}}),
    [](const ::testing::TestParamInfo<FailedStatementCase>& p) { return std::string(p.param.name); });

// The link breaks while the rest of a batch is read from the driver.
TEST_F(BatchTest, ALinkBrokenAfterAFailedStatementEndsTheBatchWithAFailure) {
    TALMERIN_SKIP_UNLESS_STANDIN();
    Server().setFaults({testsupport::Fault::DisconnectLate("marker_late")});
    std::unique_ptr<Connection> c = Open();
    Recorder cut;
    EXPECT_FALSE(RunBatch(*c, "RAISERROR('first', 16, 1)\nPRINT 'marker_late'\nSELECT 5 AS five", cut));
    // Four events from before the break and at least one after it. This has to stop the test when
    // it fails, since the iterators below would otherwise run past the end.
    ASSERT_GE(cut.events.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(cut.events.begin(), cut.events.begin() + 4),
              (std::vector<std::string>{"error 50000 class 16 line 1 server TALMERIN: first", "info: marker_late",
                                        "columns: five", "row: 5"}));
    // Both parts are needed: the line must be an error, and it must come from the driver, not the
    // server.
    const auto driverError = [](const std::string& e) {
        return e.rfind("error", 0) == 0 && e.find(" driver: ") != std::string::npos;
    };
    // The place of the error is left open, because a fetch that fails is reported first and the
    // end of its result set is still recorded after it.
    EXPECT_TRUE(std::any_of(cut.events.begin() + 4, cut.events.end(), driverError));
    Recorder dead;
    EXPECT_FALSE(RunBatch(*c, "SELECT 3 AS c", dead));
    EXPECT_TRUE(std::any_of(dead.events.begin(), dead.events.end(), driverError));
}

// The driver's closes of its own statements, counted on their way.
std::atomic<int> gDriverCloses{0};
// The function that was replaced, kept so that the counting one can pass calls on; null until the
// hook has run.
decltype(&::SQLFreeStmt) gDriverFreeStmt = nullptr;
// Counts closes alone, not other uses of the call such as unbinding columns, and forwards
// everything, so the driver behaves as it would without it.
SQLRETURN SQL_API CountedDriverFreeStmt(SQLHSTMT statement, SQLUSMALLINT option) {
    if (option == SQL_CLOSE) ++gDriverCloses;
    return gDriverFreeStmt(statement, option);
}

// A walk of the rest of a batch that the lost link breaks off leaves the rest
// in the driver, which the driver manager's close does not reach: the
// driver's own statement is closed too, once.
TEST_F(BatchTest, AWalkBrokenOffClosesTheDriversOwnStatement) {
    TALMERIN_SKIP_UNLESS_STANDIN();
    // Set before the connection exists, because a connection looks up the driver's calls once and
    // keeps them; a hook set after that would not be seen.
    SetDriverCallsHook([](StatementCalls& calls) {
        gDriverFreeStmt = calls.freeStmt;
        calls.freeStmt = &CountedDriverFreeStmt;
    });
    Server().setFaults({testsupport::Fault::DisconnectLate("marker_late")});
    std::unique_ptr<Connection> c = Open();
    Recorder cut;
    EXPECT_FALSE(RunBatch(*c, "RAISERROR('first', 16, 1)\nPRINT 'marker_late'\nSELECT 5 AS five", cut));
    // The hook and the faults are taken away before the checks, as a failing ASSERT leaves the
    // test at once and they would reach into later tests.
    SetDriverCallsHook(nullptr);
    Server().clearFaults();
    ASSERT_NE(gDriverFreeStmt, nullptr) << "the driver's own calls were not used";
    // The close through the driver manager does not use the replaced pointer and is not counted,
    // so 1 is the walk's own close; 0 would mean that the rest was left in the driver.
    EXPECT_EQ(gDriverCloses, 1);
}

// This is the one failure that RunBatch throws; the others reach the output as messages. The
// exception comes before any statement is made, so a connection never opened is enough here.
TEST_F(BatchTest, ClosedConnectionIsObjectClosed) {
    Connection never;
    Recorder r;
    try {
        RunBatch(never, "SELECT 1", r);
        // Reached when nothing was thrown; without it the test would pass in silence.
        ADD_FAILURE() << "a batch ran on a connection never opened";
    } catch (const modTalmerin::Failure& f) {
        EXPECT_EQ(f.Number, kObjectClosed);
    }
}

}  // namespace
}  // namespace dbaccess::testing
