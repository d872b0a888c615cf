#pragma once

#include <string>

namespace platform {

// The system's text for a GetLastError value ("The system cannot find the
// file specified."), without its line end.
std::string OsErrorText(unsigned long error);

}  // namespace platform
