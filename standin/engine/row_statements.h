// The rows of tables and views: SELECT, INSERT, UPDATE, DELETE and
// TRUNCATE TABLE.
#pragma once

#include "standin/engine/batch.h"

namespace standin {

Run SelectStatement(Parser& p);
Run InsertStatement(Parser& p);
Run UpdateStatement(Parser& p);
Run DeleteStatement(Parser& p);
Run TruncateStatement(Parser& p);

// Parses the SELECT inside EXISTS ( ); true when it yields a row.
SubqueryParser ExistsParser(Batch& batch);

}  // namespace standin
