#include "db/access/result_rows.h"

#include "db/access/odbc_text.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace dbaccess {

std::vector<Column> DescribeColumns(const StatementCalls& calls) {
    SQLSMALLINT count = 0;
    std::vector<Column> columns;
    if (!SQL_SUCCEEDED(calls.numResultCols(calls.statement, &count)) || count <= 0) return columns;
    columns.reserve(static_cast<std::size_t>(count));
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT nameLength = 0;  // in bytes
        calls.colAttribute(calls.statement, i, SQL_DESC_NAME, name, sizeof name, &nameLength, nullptr);
        SQLLEN display = 0;
        calls.colAttribute(calls.statement, i, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &display);
        SQLLEN type = SQL_UNKNOWN_TYPE;
        calls.colAttribute(calls.statement, i, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &type);
        const bool wholeNumber =
            type == SQL_INTEGER || type == SQL_SMALLINT || type == SQL_TINYINT || type == SQL_BIGINT;
        const std::size_t units =
            std::min<std::size_t>(static_cast<std::size_t>(nameLength > 0 ? nameLength : 0) / sizeof(SQLWCHAR),
                                  sizeof name / sizeof(SQLWCHAR) - 1);
        columns.push_back({FromWide(name, units), display > 0 ? static_cast<std::size_t>(display) : 0, wholeNumber});
    }
    return columns;
}

namespace {

// Columns this wide or narrower are bound; wider ones are read in pieces.
constexpr std::size_t kWidestBound = 4000;

// Reads one value in pieces, so that long texts come whole.
SQLRETURN ReadValue(const StatementCalls& calls, SQLUSMALLINT column, std::optional<std::string>& value) {
    constexpr std::size_t kUnits = 1024;
    SQLWCHAR buffer[kUnits];
    WideText text;
    for (bool first = true;; first = false) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = calls.getData(calls.statement, column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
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

RowFetcher::RowFetcher(StatementCalls calls, const std::vector<Column>& columns)
    : calls_(std::move(calls)), columns_(columns.size()) {
    for (const Column& c : columns) {
        if (c.displaySize == 0 || c.displaySize > kWidestBound) return;
    }
    texts_.resize(columns_);
    numbers_.resize(columns_);
    indicators_.resize(columns_);
    bound_ = true;
    for (std::size_t i = 0; i < columns_ && bound_; ++i) {
        const auto column = static_cast<SQLUSMALLINT>(i + 1);
        wholeNumbers_.push_back(columns[i].wholeNumber);
        if (columns[i].wholeNumber) {
            bound_ = SQL_SUCCEEDED(
                calls_.bindCol(calls_.statement, column, SQL_C_SBIGINT, &numbers_[i], 0, &indicators_[i]));
            continue;
        }
        texts_[i].resize(columns[i].displaySize + 1);
        bound_ =
            SQL_SUCCEEDED(calls_.bindCol(calls_.statement, column, SQL_C_WCHAR, texts_[i].data(),
                                         static_cast<SQLLEN>(texts_[i].size() * sizeof(SQLWCHAR)), &indicators_[i]));
    }
    if (!bound_) calls_.freeStmt(calls_.statement, SQL_UNBIND);
}

RowFetcher::~RowFetcher() {
    if (bound_) calls_.freeStmt(calls_.statement, SQL_UNBIND);
}

SQLRETURN RowFetcher::Next(std::vector<std::optional<std::string>>& row) {
    const SQLRETURN rc = calls_.fetch(calls_.statement);
    if (!SQL_SUCCEEDED(rc)) return rc;
    row.resize(columns_);
    for (std::size_t i = 0; i < columns_; ++i) {
        if (!bound_) {
            if (ReadValue(calls_, static_cast<SQLUSMALLINT>(i + 1), row[i]) == SQL_ERROR) return SQL_ERROR;
            continue;
        }
        std::optional<std::string>& value = row[i];
        if (indicators_[i] == SQL_NULL_DATA) {
            value.reset();
            continue;
        }
        if (!value) value.emplace();
        value->clear();
        if (wholeNumbers_[i]) {
            char digits[24];
            const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, numbers_[i]);
            value->append(digits, written.ptr);
            continue;
        }
        // A value longer than the width told comes cut, with the driver's
        // warning in the fetch's messages.
        const std::size_t most = texts_[i].size() - 1;
        const std::size_t units = indicators_[i] == SQL_NO_TOTAL
                                      ? most
                                      : std::min(most, static_cast<std::size_t>(indicators_[i]) / sizeof(SQLWCHAR));
        AppendFromWide(*value, texts_[i].data(), units);
    }
    return rc;
}

}  // namespace dbaccess
