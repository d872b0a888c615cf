#include "db/access/connection.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "db/access/failure_mapping.h"
#include "db/access/failure_numbers.h"
#include "db/access/odbc_handles.h"
#include "db/access/odbc_text.h"
#include "db/access/operation_hook.h"
#include "db/access/recordset.h"
#include "platform/connection_sockets.h"
#include "platform/narrow_odbc_text.h"

namespace dbaccess {

namespace {

// What the connection waits for the server at login, as ADO's default.
constexpr SQLULEN kLoginTimeoutSeconds = 15;

// One statement of Execute, freed however the call ends.
struct Statement {
    explicit Statement(SQLHDBC connection) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &handle))) {
            handle = SQL_NULL_HSTMT;
            throw MapFailure(Step::Statement, ReadMessages(SQL_HANDLE_DBC, connection));
        }
    }
    ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, handle); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    [[noreturn]] void Fail() const { throw MapFailure(Step::Statement, ReadMessages(SQL_HANDLE_STMT, handle)); }

    SQLHSTMT handle = SQL_NULL_HSTMT;
};

void Wipe(WideText& text) { std::fill(text.begin(), text.end(), SQLWCHAR{0}); }

}  // namespace

Connection::Handles::~Handles() { Disconnect(); }

void Connection::Handles::Disconnect() {
    while (!rowSets.empty()) rowSets.back()->Release();
    if (batch != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, batch);
    batch = SQL_NULL_HSTMT;
    batchDriverLooked = false;
    batchDriver.reset();
    stallWatch.reset();
    if (open) SQLDisconnect(connection);
    open = false;
    if (connection != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, connection);
    connection = SQL_NULL_HDBC;
    if (environment != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, environment);
    environment = SQL_NULL_HENV;
}

Connection::Connection() : handles_(std::make_unique<Handles>()) {}

Connection::~Connection() = default;

void Connection::Open(const std::string& connectionString) {
    AtOperation(Operation::ConnectionOpen, connectionString);
    Handles& h = *handles_;
    if (h.open) throw ObjectOpenFailure();
    h.Disconnect();
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h.environment))) {
        h.environment = SQL_NULL_HENV;
        throw DatabaseFailure(kUnspecifiedError, "The ODBC driver manager cannot be used.", {});
    }
    SQLSetEnvAttr(h.environment, SQL_ATTR_ODBC_VERSION,
                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_OV_ODBC3)), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, h.environment, &h.connection))) {
        std::vector<Message> messages = ReadMessages(SQL_HANDLE_ENV, h.environment);
        h.connection = SQL_NULL_HDBC;
        h.Disconnect();
        throw MapFailure(Step::Other, std::move(messages));
    }
    SQLSetConnectAttr(h.connection, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(kLoginTimeoutSeconds), 0);
    // The driver takes the charset of narrow text at login.
    h.narrowTextIsUtf8 = platform::NarrowOdbcTextIsUtf8();
    WideText wide = ToWide(connectionString);
    SQLRETURN rc = SQL_ERROR;
    // The driver's sockets, found as the ones the connect opened.
    std::vector<platform::ConnectionSocket> sockets = platform::TcpSocketsOpenedBy([&] {
        rc = SQLDriverConnectW(h.connection, nullptr, wide.data(), static_cast<SQLSMALLINT>(wide.size()), nullptr, 0,
                               nullptr, SQL_DRIVER_NOPROMPT);
    });
    Wipe(wide);
    if (!SQL_SUCCEEDED(rc)) {
        std::vector<Message> messages = ReadMessages(SQL_HANDLE_DBC, h.connection);
        h.Disconnect();
        throw MapFailure(Step::Open, std::move(messages));
    }
    h.open = true;
    if (!sockets.empty()) h.stallWatch = std::make_unique<StallWatch>(std::move(sockets));
}

void Connection::SetCommandTimeout(int seconds) {
    if (seconds < 0) {
        throw InvalidArgumentFailure();
    }
    commandTimeout_ = seconds;
}

std::unique_ptr<Recordset> Connection::Execute(const std::string& text, int options) {
    AtOperation(Operation::Execute, text);
    return Run(text, options);
}

std::unique_ptr<Recordset> Connection::Run(const std::string& text, int options) {
    Handles& h = *handles_;
    if (!h.open) throw ObjectClosedFailure();
    if (options != kOptionUnspecified && options != kCommandText) {
        throw InvalidArgumentFailure();
    }
    Statement statement(h.connection);
    SQLSetStmtAttr(statement.handle, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(commandTimeout_)), 0);
    const StallWatch::Statement watched(h.stallWatch.get(), commandTimeout_);
    WideText wide = ToWide(text);
    SQLRETURN rc = SQLExecDirectW(statement.handle, wide.data(), static_cast<SQLINTEGER>(wide.size()));
    std::vector<Column> columns;
    for (;;) {
        if (rc == SQL_ERROR) statement.Fail();
        if (rc != SQL_NO_DATA) {
            columns = DescribeColumns(ManagerCalls(statement.handle));
            if (!columns.empty()) break;
        }
        rc = SQLMoreResults(statement.handle);
        if (rc == SQL_NO_DATA) return nullptr;
    }
    auto rows = std::make_unique<Recordset::Rows>(h);
    rows->columns = std::move(columns);
    RowFetcher fetcher(ManagerCalls(statement.handle), rows->columns);
    for (;;) {
        std::vector<std::optional<std::string>> row;
        rc = fetcher.Next(row);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) statement.Fail();
        rows->values.push_back(std::move(row));
    }
    auto recordset = std::make_unique<Recordset>();
    recordset->rows_ = std::move(rows);
    return recordset;  // the statement goes, and the results after this one with it
}

void Connection::Close() {
    AtOperation(Operation::Close);
    if (!handles_->open) throw ObjectClosedFailure();
    handles_->Disconnect();
}

int Connection::State() const { return handles_->open ? kStateOpen : kStateClosed; }

Connection::Handles& Connection::Native() { return *handles_; }

}  // namespace dbaccess
