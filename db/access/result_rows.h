#pragma once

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
};

// The columns of the statement's current result; empty when it has none.
std::vector<Column> DescribeColumns(SQLHSTMT statement);

// Fetches the next row and reads every value as text (numbers in decimal,
// null as nullopt). Returns SQLFetch's outcome; SQL_ERROR also when a value
// cannot be read. The row is filled only when the outcome succeeded.
SQLRETURN FetchRow(SQLHSTMT statement, std::size_t columns, std::vector<std::optional<std::string>>& row);

}  // namespace dbaccess
