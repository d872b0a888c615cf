// The rows of tables and views: SELECT, INSERT, UPDATE, DELETE and
// TRUNCATE TABLE.
#pragma once

#include "standin/engine/batch.h"

namespace standin {

Run SelectStatement(Parser& p, Batch& batch);
Run InsertStatement(Parser& p, Batch& batch);
Run UpdateStatement(Parser& p);
Run DeleteStatement(Parser& p);
Run TruncateStatement(Parser& p);

// Parses the SELECT inside EXISTS ( ), IN ( ) or a value's ( ).
SubqueryParser ExistsParser(Batch& batch);

}  // namespace standin
