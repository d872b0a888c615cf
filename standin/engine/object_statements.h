// The objects of a database: CREATE, ALTER and DROP of tables, views,
// procedures, functions and triggers, CREATE INDEX, the permission
// statements, and the call of a procedure.
#pragma once

#include "standin/engine/batch.h"

namespace standin {

// first: the statement opens its batch, as all but CREATE TABLE must.
Run CreateObjectStatement(Parser& p, bool first);
Run DropObjectStatement(Parser& p);
Run AlterTableStatement(Parser& p);
Run CreateIndexStatement(Parser& p);
Run PermissionStatement(Parser& p);
// EXEC [@status =] name [arguments], or a procedure named first in a batch.
Run CallStatement(Parser& p, Batch& batch);

}  // namespace standin
