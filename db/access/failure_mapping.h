#pragma once

#include <string>
#include <vector>

#include "db/access/database_failure.h"
#include "db/access/diagnostics.h"

namespace dbaccess {

// What the failing call was doing: the meaning of a diagnostic depends on it
// (a login error only refuses a login while the connection opens).
enum class Step { Open, Statement, Other };

// The failure for a call that failed with these diagnostics. Every
// occurrence of `secret` (the password of the login) is blotted out of the
// description and of the messages kept with it.
DatabaseFailure MapFailure(Step step, std::vector<Message> messages,
                           const std::string& secret = {});

// The failure for a use of an object that is closed or was never opened.
DatabaseFailure ObjectClosedFailure();

}  // namespace dbaccess
