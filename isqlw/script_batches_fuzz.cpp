// Any script: the batches are the script's lines between the lines that hold
// only GO, line ends as LF, as a direct reading of it line by line gives them.
// A line ends at LF or CR LF; a CR that ends the script ends its last line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "isqlw/script_batches.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// GO in any letter case, with nothing but blanks, tabs and CRs around it.
bool Separator(const std::string& line) {
    std::size_t begin = 0, end = line.size();
    while (begin < end && Blank(line[begin])) ++begin;
    while (end > begin && Blank(line[end - 1])) --end;
    std::string word = line.substr(begin, end - begin);
    for (char& c : word) c = static_cast<char>(c | 0x20);
    return word == "go";
}

std::vector<isqlw::Batch> ReadLineByLine(const std::string& script) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < script.size()) {
        const std::size_t lf = script.find('\n', at);
        std::string line = script.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = lf == std::string::npos ? script.size() : lf + 1;
    }
    std::vector<isqlw::Batch> batches(1);
    for (const std::string& line : lines) {
        if (Separator(line)) {
            batches.emplace_back();
            continue;
        }
        isqlw::Batch& batch = batches.back();
        batch.text += line + "\n";
        ++batch.lines;
        for (char c : line) batch.blank = batch.blank && Blank(c);
    }
    return batches;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string script(reinterpret_cast<const char*>(data), size);
    const std::vector<isqlw::Batch> split = isqlw::SplitBatches(script);
    const std::vector<isqlw::Batch> expected = ReadLineByLine(script);
    Check(split.size() == expected.size());
    for (std::size_t i = 0; i < split.size(); ++i) {
        Check(split[i].text == expected[i].text);
        Check(split[i].lines == expected[i].lines);
        Check(split[i].blank == expected[i].blank);
    }
    return 0;
}
