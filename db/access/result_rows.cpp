#include "db/access/result_rows.h"

#include "db/access/odbc_text.h"

#include <algorithm>

namespace dbaccess {

std::vector<Column> DescribeColumns(SQLHSTMT statement) {
    SQLSMALLINT count = 0;
    std::vector<Column> columns;
    if (!SQL_SUCCEEDED(SQLNumResultCols(statement, &count)) || count <= 0) return columns;
    columns.reserve(static_cast<std::size_t>(count));
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT nameLength = 0;  // in bytes
        SQLColAttributeW(statement, i, SQL_DESC_NAME, name, sizeof name, &nameLength, nullptr);
        SQLLEN display = 0;
        SQLColAttributeW(statement, i, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &display);
        const std::size_t units =
            std::min<std::size_t>(static_cast<std::size_t>(nameLength > 0 ? nameLength : 0) / sizeof(SQLWCHAR),
                                  sizeof name / sizeof(SQLWCHAR) - 1);
        columns.push_back({FromWide(name, units), display > 0 ? static_cast<std::size_t>(display) : 0});
    }
    return columns;
}

namespace {

// Reads one value in pieces, so that long texts come whole.
SQLRETURN ReadValue(SQLHSTMT statement, SQLUSMALLINT column, std::optional<std::string>& value) {
    constexpr std::size_t kUnits = 1024;
    SQLWCHAR buffer[kUnits];
    WideText text;
    for (bool first = true;; first = false) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(statement, column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
        if (rc == SQL_NO_DATA && !first) break;
        if (!SQL_SUCCEEDED(rc)) return SQL_ERROR;
        if (indicator == SQL_NULL_DATA) {
            value.reset();
            return SQL_SUCCESS;
        }
        const bool partial = indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer);
        const std::size_t units = partial ? kUnits - 1 : static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR);
        text.append(buffer, units);
        if (!partial) break;
    }
    value = FromWide(text);
    return SQL_SUCCESS;
}

}  // namespace

SQLRETURN FetchRow(SQLHSTMT statement, std::size_t columns, std::vector<std::optional<std::string>>& row) {
    const SQLRETURN rc = SQLFetch(statement);
    if (!SQL_SUCCEEDED(rc)) return rc;
    row.resize(columns);
    for (std::size_t i = 0; i < columns; ++i) {
        if (ReadValue(statement, static_cast<SQLUSMALLINT>(i + 1), row[i]) == SQL_ERROR) {
            return SQL_ERROR;
        }
    }
    return rc;
}

}  // namespace dbaccess
