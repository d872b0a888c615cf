#pragma once

#include <string>

namespace platform {

// Gives each of the standard streams that the process was started without
// (0 input, 1 output, 2 error on POSIX) the null device, so that no file the
// program opens later takes its number and receives what is meant for the
// stream: a box written to a closed standard error would otherwise go into
// the server connection. Called first in main, before anything is opened.
void OpenMissingStandardStreams();

// Writes the text to standard error in the system's code page, as much of it
// as the stream takes; where there is no standard error, nowhere. Never
// fails.
void WriteStandardError(const std::string& text);

}  // namespace platform
