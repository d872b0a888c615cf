// Runs commands side by side for the shell benchmarks, round after round
// (A B A B ...), and prints their paired figures (tests/support/paired_runs.h).
// Usage: talmerin-paired-commands --header
//        talmerin-paired-commands ROUNDS CASE [--prepare COMMAND] [--ratio A/B]... NAME=COMMAND...
// Each command and the prepare (run before every run, unmeasured) is split at
// blanks and run outside a shell, in the current folder; its output is thrown
// away and its errors land in NAME.err there, shown only when it fails.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/paired_runs.h"

namespace {

int Usage() {
    std::cerr << "usage: talmerin-paired-commands --header | ROUNDS CASE [--prepare COMMAND] [--ratio A/B]... "
                 "NAME=COMMAND...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--header") {
        testsupport::PrintPairedHeader();
        return 0;
    }
    if (args.size() < 3) return Usage();
    try {
        const int rounds = std::stoi(args[0]);
        const std::string& caseName = args[1];
        std::vector<std::string> prepare;
        std::vector<testsupport::Ratio> ratios;
        std::vector<testsupport::Side> sides;
        for (std::size_t i = 2; i < args.size(); ++i) {
            if ((args[i] == "--prepare" || args[i] == "--ratio") && i + 1 < args.size()) {
                const std::string& value = args[++i];
                const std::size_t slash = value.find('/');
                if (args[i - 1] == "--prepare") {
                    prepare = testsupport::CommandWords(value);
                } else if (slash != std::string::npos) {
                    ratios.emplace_back(value.substr(0, slash), value.substr(slash + 1));
                } else {
                    return Usage();
                }
                continue;
            }
            const std::size_t equals = args[i].find('=');
            if (equals == std::string::npos) return Usage();
            const std::string name = args[i].substr(0, equals);
            const std::vector<std::string> command = testsupport::CommandWords(args[i].substr(equals + 1));
            sides.push_back({name, [name, command, prepare] {
                                 if (!prepare.empty()) testsupport::TimeCommand(prepare, "/dev/null", "prepare.err");
                                 return testsupport::TimeCommand(command, "/dev/null", name + ".err");
                             }});
        }
        testsupport::MeasurePaired(caseName, sides, ratios, rounds);
    } catch (const std::exception& e) {
        std::cerr << "talmerin-paired-commands: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
