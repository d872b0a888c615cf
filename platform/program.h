#pragma once

#include <optional>
#include <string>
#include <vector>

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

// The same text as written, also when it is no text, so that what must not
// be seen can be found in it and taken off: on POSIX the joined arguments'
// bytes in the code page; on Windows the raw command line in UTF-8, a lone
// surrogate as U+FFFD. ArgumentMemory's offsets are offsets into it.
std::string ArgumentTextAsWritten(int argc, char** argv);

// The arguments after the program's own name, one by one, for a program
// that takes them so (the query tool). On POSIX main's argv, bytes in the
// code page; on Windows the raw command line (GetCommandLineW) split by the
// rules of windows_command_line.h, in UTF-8, a lone surrogate as U+FFFD: the
// code page's best fit never changes a character there.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The same arguments as texts, or nothing when one holds bytes that are no
// text in the code page (on Windows, a lone surrogate): a value is used as
// given or not at all.
std::optional<std::vector<std::string>> ProgramArgumentTexts(int argc, char** argv);

}  // namespace platform
