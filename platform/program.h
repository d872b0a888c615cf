#pragma once

#include <optional>
#include <string>

namespace platform {

// A file beside the program, named after it: the program file's path with
// the extension of its name replaced by `extension` (".scs"), or given it
// when the name has none. On Windows the program's own path as the system
// reports it (GetModuleFileNameW); on POSIX the native path of
// /proc/self/exe, as bytes, in the literal form of paths.h, so that neither
// the code page nor the reading of Windows paths changes it.
std::string FileBesideProgram(const std::string& extension);

// The command line after the program's own name and the blanks after it, as
// one text. On POSIX the arguments are joined by single blanks; on Windows it
// is the raw command line. argc/argv are those of main (unused on Windows).
// Nothing when it holds bytes that are no text in the code page.
std::optional<std::string> ArgumentText(int argc, char** argv);

}  // namespace platform
