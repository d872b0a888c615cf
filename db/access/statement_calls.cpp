#include "db/access/statement_calls.h"

#include "db/access/odbc_text.h"
#include "platform/loaded_library.h"

#include <string>
#include <utility>

namespace dbaccess {

namespace {

// The driver's file name, as it tells it ("libtdsodbc.so", "SQLSRV32.DLL").
std::string DriverFileName(SQLHDBC connection) {
    SQLWCHAR name[256];
    SQLSMALLINT length = 0;  // in bytes
    if (!SQL_SUCCEEDED(SQLGetInfoW(connection, SQL_DRIVER_NAME, name, sizeof name, &length)) || length <= 0 ||
        static_cast<std::size_t>(length) >= sizeof name) {
        return {};
    }
    return FromWide(name, static_cast<std::size_t>(length) / sizeof(SQLWCHAR));
}

DriverCallsHook& Hook() {
    static DriverCallsHook hook;
    return hook;
}

template <typename Function>
bool Find(const platform::LoadedLibrary& library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(library.Function(name));
    return function != nullptr;
}

}  // namespace

StatementCalls ManagerCalls(SQLHSTMT statement) {
    StatementCalls calls;
    calls.statement = statement;
    return calls;
}

std::optional<StatementCalls> DriverCalls(SQLHDBC connection, SQLHSTMT statement) {
    auto library = std::make_shared<const platform::LoadedLibrary>(DriverFileName(connection));
    if (!library->Found()) return std::nullopt;
    StatementCalls calls;
    calls.driver = library;
    // The manager's handle goes in, the driver's comes back in its place.
    SQLHSTMT driverStatement = statement;
    if (!SQL_SUCCEEDED(SQLGetInfoW(connection, SQL_DRIVER_HSTMT, &driverStatement, sizeof driverStatement, nullptr)) ||
        driverStatement == SQL_NULL_HSTMT) {
        return std::nullopt;
    }
    calls.statement = driverStatement;
    const bool all =
        Find(*library, "SQLExecDirect", calls.execDirect) && Find(*library, "SQLMoreResults", calls.moreResults) &&
        Find(*library, "SQLNumResultCols", calls.numResultCols) &&
        Find(*library, "SQLColAttributeW", calls.colAttribute) && Find(*library, "SQLBindCol", calls.bindCol) &&
        Find(*library, "SQLFetch", calls.fetch) && Find(*library, "SQLGetData", calls.getData) &&
        Find(*library, "SQLRowCount", calls.rowCount) && Find(*library, "SQLFreeStmt", calls.freeStmt) &&
        Find(*library, "SQLGetDiagRecW", calls.getDiagRec) && Find(*library, "SQLGetDiagFieldW", calls.getDiagField);
    if (!all) return std::nullopt;
    if (Hook()) Hook()(calls);
    return calls;
}

void SetDriverCallsHook(DriverCallsHook hook) { Hook() = std::move(hook); }

}  // namespace dbaccess
