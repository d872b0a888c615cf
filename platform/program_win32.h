#pragma once

#include <string>

namespace platform {

// The running program's file as the system reports it (GetModuleFileNameW).
// Throws modTalmerin::Failure when it cannot be found.
std::wstring ProgramFile();

}  // namespace platform
