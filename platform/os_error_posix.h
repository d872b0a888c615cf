#pragma once

#include <string>

namespace platform {

// The system's text for an errno value ("No such file or directory").
std::string OsErrorText(int error);

}  // namespace platform
