// isqlw: runs a script of GO-separated batches into a database of the local
// server and writes what the server answered into an output file.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "isqlw/arguments.h"
#include "isqlw/query_tool.h"
#include "platform/program.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // The password leaves the process list at once: its argument is blanked.
    for (std::size_t position : isqlw::PasswordPositions(arguments)) {
        platform::EraseArgument(argc, argv, static_cast<int>(position) + 1);
    }
    std::optional<isqlw::Arguments> parsed = isqlw::ParseArguments(arguments);
    for (std::string& a : arguments) std::fill(a.begin(), a.end(), '\0');
    if (!parsed) {
        std::fputs(isqlw::UsageText().c_str(), stderr);
        return 2;
    }
    std::string problems;
    const int status = isqlw::RunQueryTool(*parsed, problems);
    std::fputs(problems.c_str(), stderr);
    return status;
}
