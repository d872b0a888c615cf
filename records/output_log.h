#pragma once

#include <string>

namespace modTalmerin {

// Replaces the output log (the /O file of the command line) with the text
// and a CR LF. Creates the file when missing, never its folder. Failures go
// to the caller.
void WriteOutputLog(const std::string& text);

}  // namespace modTalmerin
