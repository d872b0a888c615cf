// Benchmarks that run their sides in turn, round after round (A B A B ...):
// a shared machine's speed drifts while a benchmark runs, and sides measured
// in blocks of their own would compare different stretches of it. Each ratio
// is taken within a round, from runs made one right after the other, and is
// reported as the median of the rounds with its spread (lowest, highest).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// What one run of a side took; 0 for what was not measured.
struct RunFigures {
    double wallSeconds = 0;
    double cpuSeconds = 0;  // user and system
    double peakMegabytes = 0;
};

struct Side {
    std::string name;
    std::function<RunFigures()> run;  // one run; throws std::runtime_error when it fails
};

// One ratio to report: the side named first over the side named second.
using Ratio = std::pair<std::string, std::string>;

// Runs every side once unmeasured, then `rounds` rounds of every side in
// turn, and prints a row for each side (its medians and spread) and for each
// ratio (the medians and spread of the round-by-round ratios), as
// PrintPairedHeader names the columns.
void MeasurePaired(const std::string& caseName, const std::vector<Side>& sides, const std::vector<Ratio>& ratios,
                   int rounds);
void PrintPairedHeader();

// Times `work` in this process: the wall clock, the process's CPU time (its
// threads' together) and the process's peak memory so far. POSIX only, as
// TimeCommand.
RunFigures TimeInProcess(const std::function<void()>& work);

// A command run once, outside any shell: argv[0] is looked up on PATH, its
// standard input is empty, its output goes to `outputFile` and its errors to
// `errorFile` (created or emptied); /dev/null is a file too. The figures are
// the system's own accounting of the finished child. Throws
// std::runtime_error, with the command's last errors, when it cannot start
// or exits with more than `highestSuccess` (grep's 1 says only that no line
// matched).
RunFigures TimeCommand(const std::vector<std::string>& argv, const std::string& outputFile,
                       const std::string& errorFile, int highestSuccess = 0);

// The words of `command`, split at blanks, for TimeCommand.
std::vector<std::string> CommandWords(const std::string& command);

}  // namespace testsupport
