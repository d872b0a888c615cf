// User types: CREATE TYPE (an alias of a base type, or a table type) and
// CREATE XML SCHEMA COLLECTION, kept by name with their text, and their DROP.
// A typed xml column is taken as xml: its values are not checked against
// the collection.
#pragma once

#include "standin/engine/batch.h"

namespace standin {

bool IsTypeStatement(const Parser& p);
Run TypeStatement(Parser& p);

}  // namespace standin
