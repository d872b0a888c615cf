// The built-in functions of text and numbers: REPLACE, SUBSTRING, CHARINDEX,
// QUOTENAME, NEWID, CONCAT and their kin, which need nothing of the session.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "standin/sql/sql_parser.h"

namespace standin {

// The function's value; nothing when the name is none of these.
std::optional<Value> TextFunction(const std::string& name, const std::vector<Value>& args);

}  // namespace standin
