#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Overwrites a stretch of the argument text (as ArgumentText gave it, byte
// offsets into that UTF-8 text) in the process's own memory of its command
// line, which the process list shows, so that it is no longer seen there.
// On POSIX the argument strings of main (argc/argv), each byte of the
// stretch in the code page set to NUL; on Windows the characters of the
// buffer that GetCommandLineW returns, each one made a "*" (argc/argv unused
// there).
void OverwriteArgumentText(int argc, char** argv, const std::string& argumentText, std::size_t start,
                           std::size_t length);

// Overwrites argument `index` of main (1 is the first after the program's
// name) in the same memory: argv[index] on POSIX; on Windows that argument's
// characters, as written, in the buffer that GetCommandLineW returns (as
// "*"), and argv[index] as well.
void EraseArgument(int argc, char** argv, int index);

}  // namespace platform
