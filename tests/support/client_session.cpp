// Extra client sessions over the real driver (raw ODBC, so that the tests of
// the tool's own access layer do not depend on it).
#include "platform/odbc.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "tests/support/standin_harness.h"

namespace testsupport {

namespace {

SQLHENV Environment() {
    static SQLHENV env = [] {
        SQLHENV e = SQL_NULL_HENV;
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e);
        SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return e;
    }();
    return env;
}

void Diagnostics(SQLSMALLINT type, SQLHANDLE handle, ClientSession::Result& r) {
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR state[6] = {0};
        SQLINTEGER native = 0;
        SQLCHAR text[4096] = {0};
        SQLSMALLINT len = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &len))) break;
        ClientSession::Diagnostic d{reinterpret_cast<char*>(state), native, reinterpret_cast<char*>(text)};
        const bool firstNumbered = native != 0 && r.nativeError == 0;
        if (firstNumbered || r.sqlState.empty()) {
            r.sqlState = d.sqlState;
            r.nativeError = d.nativeError;
            r.message = d.message;
        }
        r.messages.push_back(d.message);
        r.diagnostics.push_back(d);
    }
}

// Connects a fresh handle; returns it open, or SQL_NULL_HDBC with r filled.
SQLHDBC Connect(const std::string& connectionString, ClientSession::Result& r) {
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, Environment(), &dbc);
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(10), 0);
    SQLCHAR out[1024];
    SQLSMALLINT outLen = 0;
    const SQLRETURN rc =
        SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString.c_str())), SQL_NTS,
                         out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
    r.ok = SQL_SUCCEEDED(rc);
    Diagnostics(SQL_HANDLE_DBC, dbc, r);
    if (!r.ok) {
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        return SQL_NULL_HDBC;
    }
    return dbc;
}

// Reads the outcome of an execution: its diagnostics and first result set.
void Collect(SQLHSTMT st, SQLRETURN rc, ClientSession::Result& r) {
    r.ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
    Diagnostics(SQL_HANDLE_STMT, st, r);
    bool first = true;
    while (SQL_SUCCEEDED(rc)) {
        SQLSMALLINT cols = 0;
        SQLNumResultCols(st, &cols);
        if (cols > 0 && first) {
            first = false;
            for (SQLSMALLINT c = 1; c <= cols; ++c) {
                SQLCHAR name[256] = {0};
                SQLSMALLINT len = 0;
                SQLSMALLINT type = 0;
                SQLULEN size = 0;
                SQLDescribeCol(st, c, name, sizeof name, &len, &type, &size, nullptr, nullptr);
                r.columns.emplace_back(reinterpret_cast<char*>(name));
                r.columnTypes.emplace_back(type, static_cast<unsigned long>(size));
            }
            while (SQL_SUCCEEDED(rc = SQLFetch(st))) {
                std::vector<std::string> row;
                for (SQLSMALLINT c = 1; c <= cols; ++c) {
                    // in pieces, so that a long value comes whole
                    std::string value;
                    SQLLEN ind = 0;
                    SQLRETURN got = SQL_SUCCESS_WITH_INFO;
                    while (got == SQL_SUCCESS_WITH_INFO) {
                        char buf[8192];
                        got = SQLGetData(st, static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, buf, sizeof buf, &ind);
                        if (SQL_SUCCEEDED(got) && ind != SQL_NULL_DATA) value += buf;
                    }
                    row.push_back(ind == SQL_NULL_DATA ? "<null>" : value);
                }
                r.rows.push_back(row);
            }
            if (rc != SQL_NO_DATA) {
                r.ok = false;
                Diagnostics(SQL_HANDLE_STMT, st, r);
            }
        }
        rc = SQLMoreResults(st);
        if (rc == SQL_ERROR) {
            r.ok = false;
            Diagnostics(SQL_HANDLE_STMT, st, r);
        } else if (rc == SQL_SUCCESS_WITH_INFO) {
            Diagnostics(SQL_HANDLE_STMT, st, r);
        }
    }
}

}  // namespace

struct ClientSession::State {
    SQLHDBC dbc = SQL_NULL_HDBC;
    int spid = 0;
    int timeout = 0;
};

ClientSession::Result TryConnect(const std::string& connectionString) {
    ClientSession::Result r;
    SQLHDBC dbc = Connect(connectionString, r);
    if (dbc != SQL_NULL_HDBC) {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    return r;
}

ClientSession::ClientSession(const StandIn& server, const std::string& database, const std::string& hostName)
    : ClientSession(server, database, hostName, server.login(), server.password()) {}

ClientSession::ClientSession(const StandIn& server, const std::string& database, const std::string& hostName,
                             const std::string& user, const std::string& password)
    : state_(std::make_unique<State>()) {
    server.applyToCurrentProcess();
    // FreeTDS sends the login's database name in ISO-8859-1 whatever the
    // client character set; a name beyond ASCII is entered with USE instead.
    bool ascii = true;
    for (unsigned char c : database) ascii = ascii && c < 0x80;
    const std::string cs = server.connectionString(user, password, ascii ? database : "master") + "WSID=" + hostName +
                           ";ClientCharset=UTF-8;";
    Result r;
    state_->dbc = Connect(cs, r);
    if (state_->dbc == SQL_NULL_HDBC) {
        std::string all;
        for (const Diagnostic& d : r.diagnostics)
            all += "\n  " + d.sqlState + " " + std::to_string(d.nativeError) + " " + d.message;
        throw std::runtime_error("client session cannot connect:" + all);
    }
    if (!ascii) {
        std::string quoted;
        for (char c : database) quoted += c == ']' ? std::string("]]") : std::string(1, c);
        const Result use = execute("USE [" + quoted + "]");
        if (!use.ok) throw std::runtime_error("client session cannot use " + database + ": " + use.message);
    }
    const Result id = execute("select @@spid");
    if (!id.ok || id.rows.empty()) throw std::runtime_error("client session: no @@spid: " + id.message);
    state_->spid = std::stoi(id.rows[0][0]);
}

ClientSession::~ClientSession() {
    if (state_->dbc != SQL_NULL_HDBC) {
        SQLDisconnect(state_->dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, state_->dbc);
    }
}

int ClientSession::spid() const { return state_->spid; }

ClientSession::Result ClientSession::execute(const std::string& sql) {
    Result r;
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, state_->dbc, &st))) {
        Diagnostics(SQL_HANDLE_DBC, state_->dbc, r);
        return r;
    }
    if (state_->timeout > 0) {
        SQLSetStmtAttr(st, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(state_->timeout)),
                       0);
    }
    const SQLRETURN rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    Collect(st, rc, r);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return r;
}

std::vector<ClientSession::Result> ClientSession::executePrepared(const std::string& sql,
                                                                  const std::vector<std::vector<std::string>>& runs) {
    std::vector<Result> results;
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, state_->dbc, &st))) return results;
    if (!SQL_SUCCEEDED(SQLPrepare(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS))) {
        Result failed;
        Diagnostics(SQL_HANDLE_STMT, st, failed);
        results.push_back(failed);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return results;
    }
    // bound once, to buffers as long as the longest value, so that the
    // driver keeps its prepared statement from one execution to the next
    const size_t count = runs.empty() ? 0 : runs.front().size();
    std::vector<std::string> buffers(count);
    std::vector<SQLLEN> lengths(count);
    for (const auto& values : runs) {
        for (size_t i = 0; i < count && i < values.size(); ++i)
            buffers[i].resize(std::max(buffers[i].size(), values[i].size() + 1));
    }
    for (size_t i = 0; i < count; ++i) {
        SQLBindParameter(st, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                         buffers[i].size(), 0, buffers[i].data(), static_cast<SQLLEN>(buffers[i].size()), &lengths[i]);
    }
    for (const auto& values : runs) {
        for (size_t i = 0; i < count && i < values.size(); ++i) {
            values[i].copy(buffers[i].data(), values[i].size());
            lengths[i] = static_cast<SQLLEN>(values[i].size());
        }
        Result r;
        Collect(st, SQLExecute(st), r);
        SQLFreeStmt(st, SQL_CLOSE);
        results.push_back(r);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return results;
}

void ClientSession::setQueryTimeout(int seconds) { state_->timeout = seconds; }

ClientSession::Result ClientSession::setAutocommit(bool on) {
    Result r;
    const SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    r.ok = SQL_SUCCEEDED(SQLSetConnectAttr(state_->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(value), 0));
    Diagnostics(SQL_HANDLE_DBC, state_->dbc, r);
    return r;
}

ClientSession::Result ClientSession::endTransaction(bool commit) {
    Result r;
    r.ok = SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, state_->dbc, commit ? SQL_COMMIT : SQL_ROLLBACK));
    Diagnostics(SQL_HANDLE_DBC, state_->dbc, r);
    return r;
}

bool ClientSession::alive() {
    const Result r = execute("select 1");
    return r.ok && r.rows.size() == 1;
}

}  // namespace testsupport
