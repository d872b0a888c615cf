#pragma once

#include <string>

namespace platform {

// The native path of the running program (/proc/self/exe), as bytes.
std::string NativeProgramFile();

}  // namespace platform
