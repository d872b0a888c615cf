// The built-in functions of dates: DATEADD, DATEDIFF, DATEPART, YEAR, MONTH,
// DAY, TODATETIMEOFFSET and SWITCHOFFSET, counted as SQL Server counts them (DATEDIFF by the boundaries
// crossed, those of datetimeoffsets in UTC, weeks from Sunday as under SET DATEFIRST 7).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "standin/sql/sql_parser.h"

namespace standin {

// The function's value; nothing when the name is none of these.
std::optional<Value> DateFunction(const std::string& name, const std::vector<Value>& args);

}  // namespace standin
