// The flow of a batch and the session's settings: IF, BEGIN ... END,
// DECLARE, SET, PRINT, RAISERROR, WAITFOR, RETURN and the transaction
// statements. Those that take the batch nest statements or declare
// variables while it is parsed.
#pragma once

#include "standin/engine/batch.h"

namespace standin {

Run IfStatement(Parser& p, Batch& batch);
// BEGIN TRAN / COMMIT / ROLLBACK, or a BEGIN ... END block.
Run TransactionOrBlockStatement(Parser& p, Batch& batch);
Run DeclareStatement(Parser& p, Batch& batch);
Run SetStatement(Parser& p, Batch& batch);
Run PrintStatement(Parser& p);
Run RaiserrorStatement(Parser& p);
Run WaitforStatement(Parser& p);
Run ReturnStatement(Parser& p);
Run ThrowStatement(Parser& p);
Run IdentityInsertStatement(Parser& p);

}  // namespace standin
