#pragma once

namespace modTalmerin {

// Starts the query tool on the install script and collects its result.
void RunInstallScript();

}  // namespace modTalmerin
