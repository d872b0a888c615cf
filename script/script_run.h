#pragma once

#include <string>

namespace modTalmerin {

// Starts the query tool on the install script and collects its result.
void RunInstallScript();

// The query tool's command line: /d database, /U login, /P password,
// /i script, /o output file, each value one argument by the Windows rules
// (the two paths always in double quotes).
std::string ScriptToolParameters();

}  // namespace modTalmerin
