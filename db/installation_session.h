#pragma once

#include <string>

namespace modTalmerin {

// The frame of all database work of a run: opens the connection to the local
// server, dispatches add ("a") or remove ("r"), closes it, and reports its own
// failures.
void RunInstallation(const std::string& Choice);

}  // namespace modTalmerin
