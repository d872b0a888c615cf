#include "db/access/batch.h"

#include "db/access/connection.h"
#include "db/access/failure_mapping.h"
#include "db/access/odbc_handles.h"
#include "db/access/odbc_text.h"
#include "db/access/statement_calls.h"

namespace dbaccess {

namespace {

// For a call that failed with no error to show for it, so that whoever reads
// the output sees a failure.
Message UnexplainedFailure() {
    Message m;
    m.sqlState = "HY000";
    m.text = "The batch failed without an error message; the connection may be lost.";
    return m;
}

class BatchRun {
public:
    BatchRun(SQLHDBC connection, SQLHSTMT statement, BatchOutput& output)
        : connection_(connection), statement_(statement), calls_(ManagerCalls(statement)), output_(output) {}

    bool Run(const WideText& text) {
        // The driver only reads the text, though its declaration takes it writable.
        SQLRETURN rc =
            SQLExecDirectW(statement_, const_cast<SQLWCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
        bool goOn = Report(rc);
        // After an error of the execution the driver manager answers no
        // further result, while the driver still holds the rest of the
        // batch: that is read from the driver itself. Once the driver has
        // given its last result it is idle, as the manager takes it to be.
        if (rc == SQL_ERROR && goOn) calls_ = DriverCalls(connection_, statement_).value_or(calls_);
        while (goOn && rc != SQL_NO_DATA) {
            if (rc != SQL_ERROR) ReadResult();
            rc = calls_.moreResults(calls_.statement);
            goOn = Report(rc);
        }
        // A walk broken off leaves results in the driver.
        if (rc != SQL_NO_DATA && calls_.driver) calls_.freeStmt(calls_.statement, SQL_CLOSE);
        SQLFreeStmt(statement_, SQL_CLOSE);
        return ok_;
    }

private:
    // Passes on the messages of the last call; false when the batch cannot go
    // on (the driver itself failed: time-out, broken link).
    bool Report(SQLRETURN rc) {
        if (rc == SQL_SUCCESS) return true;
        bool anyError = false;
        bool driverError = false;
        for (const Message& m : ReadMessages(calls_)) {
            if (!m.IsInformation()) {
                anyError = true;
                if (!m.FromServer()) driverError = true;
            }
            output_.OnMessage(m);
        }
        if (anyError) ok_ = false;
        if (rc != SQL_ERROR) return true;
        ok_ = false;
        if (!anyError) {
            output_.OnMessage(UnexplainedFailure());
            return false;
        }
        return !driverError;
    }

    void ReadResult() {
        const std::vector<Column> columns = DescribeColumns(calls_);
        if (columns.empty()) {
            SQLLEN count = -1;
            if (SQL_SUCCEEDED(calls_.rowCount(calls_.statement, &count)) && count >= 0) {
                output_.OnRowsAffected(count);
            }
            return;
        }
        output_.OnResultSet(columns);
        long long rows = 0;
        std::vector<std::optional<std::string>> values;
        RowFetcher fetcher(calls_, columns);
        for (;;) {
            const SQLRETURN rc = fetcher.Next(values);
            if (rc == SQL_NO_DATA) break;
            if (rc != SQL_SUCCESS) Report(rc);
            if (!SQL_SUCCEEDED(rc)) break;
            output_.OnRow(values);
            ++rows;
        }
        SQLLEN told = -1;  // the server's own count; none under SET NOCOUNT ON
        if (!SQL_SUCCEEDED(calls_.rowCount(calls_.statement, &told))) told = -1;
        output_.OnResultSetEnd(rows, told >= 0);
    }

    SQLHDBC connection_;
    SQLHSTMT statement_;    // the driver manager's
    StatementCalls calls_;  // the manager's, or the driver's for the rest of a batch
    BatchOutput& output_;
    bool ok_ = true;
};

}  // namespace

bool RunBatch(Connection& connection, const std::string& text, BatchOutput& output) {
    return RunBatch(connection, ToWide(text), output);
}

bool RunBatch(Connection& connection, const WideText& text, BatchOutput& output) {
    Connection::Handles& h = connection.Native();
    if (!h.open) throw ObjectClosedFailure();
    if (h.batch == SQL_NULL_HSTMT && !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, h.connection, &h.batch))) {
        h.batch = SQL_NULL_HSTMT;
        bool anyError = false;
        for (const Message& m : ReadMessages(SQL_HANDLE_DBC, h.connection)) {
            anyError = anyError || !m.IsInformation();
            output.OnMessage(m);
        }
        if (!anyError) output.OnMessage(UnexplainedFailure());
        return false;
    }
    SQLSetStmtAttr(h.batch, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(connection.CommandTimeout())), 0);
    return BatchRun(h.connection, h.batch, output).Run(text);
}

}  // namespace dbaccess
