#pragma once

#include <string>

namespace platform {

// The program file's full path, in Windows form (backslashes).
std::string ProgramFile();

// The command line after the program's own name and the blanks after it, as
// one text. On POSIX the arguments are joined by single blanks; on Windows it
// is the raw command line. argc/argv are those of main (unused on Windows).
std::string ArgumentText(int argc, char** argv);

// Overwrites argument `index` (1 is the first after the program's name) where
// other processes are shown this process's command line: argv on POSIX, the
// text that GetCommandLineW gives on Windows. For a secret that must not stay
// readable there.
void EraseArgument(int argc, char** argv, int index);

}  // namespace platform
