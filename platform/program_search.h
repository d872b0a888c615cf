#pragma once

#include <string>

namespace platform {

// Where a program named without a folder is looked for on POSIX, the way the
// Windows shell looks for one: first the folder of the running program, then
// each folder of the search path (a colon-separated list as in PATH; an empty
// entry is the current folder). A name with a folder in it (a backslash or a
// slash) is a Windows path, taken as it stands. `file` is a text of the
// program; `ownFolder` (a native path, as /proc/self/exe names it) and
// `searchPath` (as the environment holds it) are in the system's own bytes.
struct ProgramSearch {
    std::string path;  // the native path of the program file found, else empty
    int error = 0;     // when none: ENOENT, or EACCES when one was there but may not be run
};

ProgramSearch FindProgram(const std::string& file, const std::string& ownFolder, const std::string& searchPath);

}  // namespace platform
