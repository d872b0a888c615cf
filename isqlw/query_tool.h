#pragma once

#include <string>

#include "isqlw/arguments.h"

namespace isqlw {

// The server the tool works with unless /S names another: the local one.
inline constexpr const char* kServer = "127.0.0.1";

// Runs the script into the database and writes the whole output file.
// Returns the exit status: 0 when every batch ran without error, 1
// otherwise, 2 when the output file is the script and nothing was run.
// Wipes the password from `arguments` once it has been used. What cannot go
// into the output file goes to `problems`.
int RunQueryTool(Arguments& arguments, std::string& problems);

}  // namespace isqlw
