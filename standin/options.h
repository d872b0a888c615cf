// The stand-in's command line.
#pragma once

#include <string>
#include <vector>

#include "standin/engine/server_state.h"

namespace standin {

struct Options {
    Settings settings;
    std::string portFile;                // written with the port once listening
    std::vector<std::string> instances;  // named instances the Browser (UDP 1434) tells of
    bool help = false;
};

// Throws std::invalid_argument with a message for a wrong command line.
Options ParseOptions(const std::vector<std::string>& args);
std::string HelpText();

}  // namespace standin
