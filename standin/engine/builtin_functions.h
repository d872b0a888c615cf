// What expressions ask of the session: the built-in functions (DB_NAME,
// OBJECT_ID, LEN, ...) and the @@ variables.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "standin/engine/batch.h"

namespace standin {

// Throws SqlError 195 for a name it does not know.
Value BuiltinFunction(Batch& b, const std::string& name, const std::vector<Value>& args);
// nullopt for a name it does not know.
std::optional<Value> GlobalVariable(Batch& b, const std::string& name);

}  // namespace standin
