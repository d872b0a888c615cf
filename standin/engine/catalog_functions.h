// The built-in functions that read the catalogue or the session beyond the
// first few: SCHEMA_ID, OBJECT_NAME, OBJECT_DEFINITION, COL_LENGTH,
// DATABASEPROPERTYEX, the permission checks, the dates and ERROR_MESSAGE()
// and its kin.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "standin/engine/batch.h"

namespace standin {

// The function's value (under the state lock); nothing when the name is none of these.
std::optional<Value> CatalogFunction(Batch& b, const std::string& name, const std::vector<Value>& args);

}  // namespace standin
