#pragma once

#include <string>

namespace modTalmerin {

// Starts the query tool on the install script and collects its result.
void RunInstallScript();

// The query tool's command line: /d database, /U login, /P password,
// /i script, /o output file, each value one argument by the Windows rules
// (the two paths always in double quotes).
std::string ScriptToolParameters();

// Throws a Failure naming the first value of those parameters (never
// showing it) that the query tool cannot be given exactly, its command line
// being in the system's code page. For the add to check before it sends
// anything, so that no database is dropped or created for a script that
// cannot be run.
void CheckScriptToolParameters();

// False, after the script run's report ("Unable to run script"), when the
// install script is the query tool's own output file by any path: the old
// output would be deleted and the tool's output moved over the script.
bool InstallScriptCanBeRun();

}  // namespace modTalmerin
