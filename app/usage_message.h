#pragma once

#include <string>

namespace modTalmerin {

// How the program is called: 20 lines, CR LF between them, none after the
// last.
std::string UsageText();

// Shows the usage text in a warning box and returns once it is dismissed.
void ShowUsage();

}  // namespace modTalmerin
