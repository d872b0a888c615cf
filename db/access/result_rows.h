#pragma once

#include "db/access/statement_calls.h"
#include "platform/odbc.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace dbaccess {

// A column of a result set.
struct Column {
    std::string name;
    std::size_t displaySize = 0;  // the driver's display width, in characters
    bool wholeNumber = false;     // of an integer type, which comes as a number and is written in decimal
};

// The columns of the statement's current result; empty when it has none.
std::vector<Column> DescribeColumns(const StatementCalls& calls);

// Reads the rows of the statement's current result as text (numbers in
// decimal, null as nullopt), one row per fetch so that the messages keep
// their place between the rows. Where every column has a short display
// width the values are bound: whole numbers as numbers, which costs the
// driver no text, the rest as wide text. Otherwise each value is read on its
// own, in pieces, so that long texts come whole. Unbinds when it goes.
class RowFetcher {
public:
    RowFetcher(StatementCalls calls, const std::vector<Column>& columns);
    ~RowFetcher();
    RowFetcher(const RowFetcher&) = delete;
    RowFetcher& operator=(const RowFetcher&) = delete;

    // Fetches the next row. Returns SQLFetch's outcome; SQL_ERROR also when
    // a value cannot be read. The row is filled only when the outcome
    // succeeded.
    SQLRETURN Next(std::vector<std::optional<std::string>>& row);

private:
    StatementCalls calls_;
    std::size_t columns_;
    bool bound_ = false;
    std::vector<bool> wholeNumbers_;
    std::vector<std::vector<SQLWCHAR>> texts_;  // per text column, room for the display width and an end
    std::vector<SQLBIGINT> numbers_;            // per whole number column
    std::vector<SQLLEN> indicators_;
};

}  // namespace dbaccess
