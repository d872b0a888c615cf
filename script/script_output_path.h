#pragma once

#include <string>

namespace modTalmerin {

// The query tool's output file: TempFolder, one backslash, "OutputFile.sql",
// joined as they stand (a TempFolder ending in a backslash gives two). The
// script run and the result collection both name the file by this rule.
std::string ScriptOutputPath();

}  // namespace modTalmerin
