// The objects of a database: CREATE, ALTER and DROP of tables, views,
// procedures, functions and triggers, CREATE INDEX, and the call of a
// procedure.
#pragma once

#include "standin/engine/batch.h"

namespace standin {

// first: the statement opens its batch, as all but CREATE TABLE must; a
// view, procedure, function or trigger keeps the batch's text.
Run CreateObjectStatement(Parser& p, Batch& batch, bool first);
Run DropObjectStatement(Parser& p);
Run AlterTableStatement(Parser& p);
Run CreateIndexStatement(Parser& p);
// EXEC [@status =] name [arguments], or a procedure named first in a batch.
Run CallStatement(Parser& p, Batch& batch);

}  // namespace standin
