#pragma once

#include <string>

#include "common/failure.h"

namespace modTalmerin {

// The failure the enclosing catch block is handling. Anything that is not a
// Failure (memory exhausted, a library's own exception) is given a run-time
// number and its message, so that every failure path can report it.
Failure CurrentFailure();

// The failure report of a failure path: the error box with the text the
// failure's number selects, then the output-log line `logPrefix` and the
// whole description. Neither guards itself: when the box or the line fails,
// that failure goes on to the caller and the line is not written.

// For the connection frame; its log prefix is "Open Connection Error: ".
void ReportConnectionError(const Failure& failure);

// For the drop and creation statements.
void ReportStatementError(const Failure& failure, const std::string& logPrefix);

}  // namespace modTalmerin
