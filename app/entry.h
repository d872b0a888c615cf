#pragma once

#include <string>

namespace modTalmerin {

// The whole run: clears the marker of an earlier run, reads the command line
// (its argument text, after the program's own name) into RunSettings, and
// hands a complete one to the installation; otherwise shows the usage
// message. Never fails: a failure that reaches it ends the run silently.
void Main(const std::string& argumentText);

}  // namespace modTalmerin
