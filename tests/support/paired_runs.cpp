#include "tests/support/paired_runs.h"

#include <algorithm>
#include <chrono>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

struct Spread {
    double median = 0;
    double lowest = 0;
    double highest = 0;
};

Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

std::string Column(const std::string& text, int width) {
    std::ostringstream out;
    out << std::left << std::setw(width) << text;
    return out.str();
}

void PrintRow(const std::string& caseName, const std::string& what, const Spread& wall, const Spread& cpu,
              const std::string& peak) {
    std::ostringstream out;
    out << Column(caseName, 22) << ' ' << Column(what, 22) << std::right << std::fixed << std::setprecision(4);
    for (const double figure : {wall.median, wall.lowest, wall.highest, cpu.median, cpu.lowest, cpu.highest})
        out << ' ' << std::setw(9) << figure;
    out << ' ' << std::setw(9) << peak << '\n';
    std::cout << out.str() << std::flush;
}

std::size_t IndexOf(const std::vector<Side>& sides, const std::string& name) {
    for (std::size_t i = 0; i < sides.size(); ++i) {
        if (sides[i].name == name) return i;
    }
    throw std::runtime_error("no side named " + name);
}

}  // namespace

void PrintPairedHeader() {
    std::ostringstream out;
    out << Column("case", 22) << ' ' << Column("side or ratio", 22) << std::right;
    for (const char* name : {"wall", "wall_lo", "wall_hi", "cpu", "cpu_lo", "cpu_hi", "peak_MB"})
        out << ' ' << std::setw(9) << name;
    std::cout << out.str() << '\n' << std::flush;
}

void MeasurePaired(const std::string& caseName, const std::vector<Side>& sides, const std::vector<Ratio>& ratios,
                   int rounds) {
    for (const Side& side : sides) side.run();
    std::vector<std::vector<RunFigures>> figures(sides.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < sides.size(); ++i) figures[i].push_back(sides[i].run());
    }
    for (std::size_t i = 0; i < sides.size(); ++i) {
        std::vector<double> wall;
        std::vector<double> cpu;
        double peak = 0;
        for (const RunFigures& run : figures[i]) {
            wall.push_back(run.wallSeconds);
            cpu.push_back(run.cpuSeconds);
            peak = std::max(peak, run.peakMegabytes);
        }
        std::ostringstream peakText;
        peakText << std::fixed << std::setprecision(1) << peak;
        PrintRow(caseName, sides[i].name, SpreadOf(wall), SpreadOf(cpu), peak > 0 ? peakText.str() : "-");
    }
    for (const Ratio& ratio : ratios) {
        const std::vector<RunFigures>& over = figures[IndexOf(sides, ratio.first)];
        const std::vector<RunFigures>& under = figures[IndexOf(sides, ratio.second)];
        std::vector<double> wall;
        std::vector<double> cpu;
        for (std::size_t round = 0; round < over.size(); ++round) {
            wall.push_back(over[round].wallSeconds / under[round].wallSeconds);
            if (under[round].cpuSeconds > 0) cpu.push_back(over[round].cpuSeconds / under[round].cpuSeconds);
        }
        PrintRow(caseName, ratio.first + "/" + ratio.second, SpreadOf(wall), SpreadOf(cpu), "-");
    }
}

std::vector<std::string> CommandWords(const std::string& command) {
    std::istringstream in(command);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace testsupport
