#pragma once

#include <string>

namespace modTalmerin {

// Replaces the output log (the /O file of the command line) with the text
// and a CR LF. Creates the file when missing, never its folder. Failures go
// to the caller.
void WriteOutputLog(const std::string& text);

// Whether the output log names the completion marker or the kill log, which
// the program keeps itself, by any path to the same file: written as the
// output log, an error line would read as a completed run. Throws
// modTalmerin::Failure when the files cannot be compared (the caller then
// writes nothing there).
bool OutputLogNamesAnotherRecord();

}  // namespace modTalmerin
