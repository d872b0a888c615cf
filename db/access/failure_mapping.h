#pragma once

#include <string>
#include <vector>

#include "db/access/database_failure.h"
#include "db/access/diagnostics.h"

namespace dbaccess {

// What the failing call was doing: the meaning of a diagnostic depends on it
// (a login error only refuses a login while the connection opens).
enum class Step { Open, Statement, Other };

// The failure for a call that failed with these diagnostics; its description
// is the driver's text as it came.
DatabaseFailure MapFailure(Step step, std::vector<Message> messages);

// The failures of a misused object, with ADO's numbers and texts: a use of
// one that is closed or was never opened, an open of one already open, an
// argument out of range.
DatabaseFailure ObjectClosedFailure();
DatabaseFailure ObjectOpenFailure();
DatabaseFailure InvalidArgumentFailure();

}  // namespace dbaccess
