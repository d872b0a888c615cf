#pragma once

#include <string>
#include <vector>

namespace isqlw {

// A piece of the script up to a line holding only GO, or up to the end.
struct Batch {
    std::string text;   // its lines, each ending in "\n"
    int lines = 0;      // how many lines it has
    bool blank = true;  // nothing but blanks and empty lines: not sent
};

// Splits a script at the lines that hold only GO (letter case free, blanks
// and tabs around it allowed). The last batch holds what follows the last GO
// line and may be empty. Line ends may be LF or CR LF.
std::vector<Batch> SplitBatches(const std::string& script);

}  // namespace isqlw
