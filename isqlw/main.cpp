// isqlw: runs a script of GO-separated batches into a database of the local
// server and writes what the server answered into an output file.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "isqlw/arguments.h"
#include "isqlw/query_tool.h"
#include "platform/argument_memory.h"
#include "platform/database_client.h"
#include "platform/program.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
    platform::OpenMissingStandardStreams();
    std::optional<std::vector<std::string>> texts = platform::ProgramArgumentTexts(argc, argv);
    // The password leaves the process list at once, whatever is refused
    // after: its argument is blanked.
    std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
    for (std::size_t position : isqlw::PasswordPositions(arguments)) {
        platform::EraseArgument(argc, argv, static_cast<int>(position) + 1);
    }
    for (std::string& a : arguments) std::fill(a.begin(), a.end(), '\0');
    if (!texts) {
        (void)std::fputs("isqlw: the command line holds characters that this system cannot read\n", stderr);
        return 2;
    }
    std::optional<isqlw::Arguments> parsed = isqlw::ParseArguments(*texts);
    for (std::string& a : *texts) std::fill(a.begin(), a.end(), '\0');
    if (!parsed) {
        (void)std::fputs(isqlw::UsageText().c_str(), stderr);
        return 2;
    }
    platform::PrepareDatabaseClient();
    std::string problems;
    const int status = isqlw::RunQueryTool(*parsed, problems);
    (void)std::fputs(problems.c_str(), stderr);
    return status;
}
