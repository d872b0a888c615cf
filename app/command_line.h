#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/run_settings.h"

namespace modTalmerin {

// The stretches of the argument text between its slashes, the one before the
// first "/" included: n slashes give n + 1 pieces, empty ones too.
std::vector<std::string> SplitAtSlashes(const std::string& argumentText);

// Reads each piece whose first character, upper-cased, is a switch letter
// (C T I O N P D L U W) into that letter's field: the rest of the piece,
// without blanks (code 32) at either end; for C lower-cased too. A later
// piece replaces what an earlier one stored. Other pieces are ignored.
void ReadSwitches(const std::vector<std::string>& pieces, RunSettingsRecord& settings);

// Where the argument text holds a password: the value (as ReadSwitches
// stores it, without its blanks) of every piece that ReadSwitches reads as
// /W, the later ones included. Byte offsets into the text.
struct TextStretch {
    std::size_t start;
    std::size_t length;
};
std::vector<TextStretch> PasswordStretches(const std::string& argumentText);

// Whether the values needed by the chosen action are all there: every field
// for add ("a"), the choice, temp folder, output file, database name, user
// name and password for remove ("r"). Any other choice is not.
bool CommandLineComplete(const RunSettingsRecord& settings);

}  // namespace modTalmerin
