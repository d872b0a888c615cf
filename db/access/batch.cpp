#include "db/access/batch.h"

#include "db/access/connection.h"
#include "db/access/failure_mapping.h"
#include "db/access/odbc_handles.h"
#include "db/access/odbc_text.h"
#include "db/access/statement_calls.h"
#include "platform/utf8.h"

#include <optional>
#include <utility>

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

// The driver's own calls on the connection's batch statement, looked up once.
const std::optional<StatementCalls>& BatchDriverCalls(Connection::Handles& h) {
    if (!h.batchDriverLooked) {
        h.batchDriver = DriverCalls(h.connection, h.batch);
        h.batchDriverLooked = true;
    }
    return h.batchDriver;
}

// Readies the connection's batch statement under the command time-out; false,
// with the reason told, when it cannot be had.
bool PrepareStatement(Connection& connection, BatchOutput& output) {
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
    return true;
}

class BatchRun {
public:
    BatchRun(Connection::Handles& handles, StatementCalls calls, BatchOutput& output)
        : handles_(handles), calls_(std::move(calls)), output_(output) {}

    // Wide text, through the driver manager.
    bool Run(const WideText& text) {
        // The driver only reads the text, though its declaration takes it writable.
        return Walk(
            SQLExecDirectW(handles_.batch, const_cast<SQLWCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size())));
    }

    // Narrow text, through the calls given.
    bool Run(const std::string& text) {
        return Walk(calls_.execDirect(calls_.statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.data())),
                                      static_cast<SQLINTEGER>(text.size())));
    }

private:
    // Walks every result of the execution that returned `rc`.
    bool Walk(SQLRETURN rc) {
        bool goOn = Report(rc);
        // After an error of the execution the driver manager answers no
        // further result, while the driver still holds the rest of the
        // batch: that is read from the driver itself. Once the driver has
        // given its last result it is idle, as the manager takes it to be.
        if (rc == SQL_ERROR && goOn && !calls_.driver) calls_ = BatchDriverCalls(handles_).value_or(calls_);
        while (goOn && rc != SQL_NO_DATA) {
            if (rc != SQL_ERROR) ReadResult();
            rc = calls_.moreResults(calls_.statement);
            goOn = Report(rc);
        }
        // A walk broken off leaves results in the driver.
        if (rc != SQL_NO_DATA && calls_.driver) calls_.freeStmt(calls_.statement, SQL_CLOSE);
        SQLFreeStmt(handles_.batch, SQL_CLOSE);
        return ok_;
    }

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
        // FreeTDS reads a row set that has no row to its end before handing
        // it over, and tells its count then; a first fetch would take the
        // end of the next statement, and that statement's count with it.
        SQLLEN counted = -1;
        if (SQL_SUCCEEDED(calls_.rowCount(calls_.statement, &counted)) && counted == 0) {
            output_.OnResultSetEnd(0, true);
            return;
        }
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

    Connection::Handles& handles_;
    StatementCalls calls_;  // the manager's, or the driver's for the rest of a batch
    BatchOutput& output_;
    bool ok_ = true;
};

}  // namespace

// Text that is not UTF-8 throughout goes as wide characters, so that the
// server gets the same replacement for its faulty bytes either way.
BatchText ToBatchText(std::string utf8, bool narrowIsUtf8) {
    BatchText batch;
    batch.wide = !narrowIsUtf8 || !platform::IsWellFormedUtf8(utf8);
    if (batch.wide) {
        batch.text = ToWide(utf8);
    } else {
        batch.utf8 = std::move(utf8);
    }
    return batch;
}

bool RunBatch(Connection& connection, const std::string& text, BatchOutput& output) {
    return RunBatch(connection, ToBatchText(text, connection.Native().narrowTextIsUtf8), output);
}

// Through the driver manager, narrow text would reach the driver as wide
// characters, converted by the manager and back by the driver: text the
// driver reads as it is goes to its own narrow call instead.
bool RunBatch(Connection& connection, const BatchText& text, BatchOutput& output) {
    if (!PrepareStatement(connection, output)) return false;
    Connection::Handles& h = connection.Native();
    if (text.wide) return BatchRun(h, ManagerCalls(h.batch), output).Run(text.text);
    if (h.narrowTextIsUtf8) {
        if (const std::optional<StatementCalls>& driver = BatchDriverCalls(h)) {
            return BatchRun(h, *driver, output).Run(text.utf8);
        }
    }
    return BatchRun(h, ManagerCalls(h.batch), output).Run(ToWide(text.utf8));
}

}  // namespace dbaccess
