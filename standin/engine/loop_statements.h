// Loops and error handlers: WHILE with BREAK and CONTINUE, and BEGIN TRY ...
// END TRY BEGIN CATCH ... END CATCH.
#pragma once

#include "standin/engine/batch.h"

namespace standin {

Run WhileStatement(Parser& p, Batch& batch);
Run BreakStatement(Parser& p);  // BREAK or CONTINUE
Run TryStatement(Parser& p, Batch& batch);

}  // namespace standin
