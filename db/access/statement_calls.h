#pragma once

#include "platform/odbc.h"

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class LoadedLibrary;
}

namespace dbaccess {

// The calls made on a statement once it has run, and the handle they take:
// the driver manager's functions with its handle, or the driver's own
// functions with the driver's handle of the same statement.
struct StatementCalls {
    SQLHSTMT statement = SQL_NULL_HSTMT;
    decltype(&::SQLExecDirect) execDirect = &::SQLExecDirect;
    decltype(&::SQLMoreResults) moreResults = &::SQLMoreResults;
    decltype(&::SQLNumResultCols) numResultCols = &::SQLNumResultCols;
    decltype(&::SQLColAttributeW) colAttribute = &::SQLColAttributeW;
    decltype(&::SQLBindCol) bindCol = &::SQLBindCol;
    decltype(&::SQLFetch) fetch = &::SQLFetch;
    decltype(&::SQLGetData) getData = &::SQLGetData;
    decltype(&::SQLRowCount) rowCount = &::SQLRowCount;
    decltype(&::SQLFreeStmt) freeStmt = &::SQLFreeStmt;
    decltype(&::SQLGetDiagRecW) getDiagRec = &::SQLGetDiagRecW;
    decltype(&::SQLGetDiagFieldW) getDiagField = &::SQLGetDiagFieldW;
    // Keeps the driver's functions loaded; none for the manager's.
    std::shared_ptr<const platform::LoadedLibrary> driver;
};

// The driver manager's calls on its statement.
StatementCalls ManagerCalls(SQLHSTMT statement);

// The driver's own calls on the driver's handle of the manager's statement
// of that connection; nullopt when the driver is not a library this process
// can call (under wine the driver is a library of the host system).
std::optional<StatementCalls> DriverCalls(SQLHDBC connection, SQLHSTMT statement);

// A test's look at the driver's calls once they have been found, to watch
// them through calls of its own; unset, they are used as found.
using DriverCallsHook = std::function<void(StatementCalls& calls)>;
void SetDriverCallsHook(DriverCallsHook hook);

}  // namespace dbaccess
