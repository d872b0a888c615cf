#pragma once

#include <functional>
#include <string>

namespace dbaccess {

// The operations of this layer that can fail at the caller's request.
enum class Operation { ConnectionOpen, Execute, RecordsetOpen, Fetch, FieldRead, Close };

const char* OperationName(Operation operation);

// A test's look at each operation before it does anything, with its subject
// (the connection string of an open, the text of a statement or query, the
// column of a field read; else empty). It may throw to make the operation
// fail there. Unset, the operations run as they are.
using OperationHook = std::function<void(Operation operation, const std::string& subject)>;
void SetOperationHook(OperationHook hook);

// Called first by each operation.
void AtOperation(Operation operation, const std::string& subject = {});

}  // namespace dbaccess
