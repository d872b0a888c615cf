// Any script, read in any pieces: the batches are the script's lines between
// the lines that hold only GO, line ends as LF, as a direct reading of the
// whole script line by line gives them. A line ends at LF or CR LF; a CR that
// ends the script ends its last line. A batch with a line that holds 0xFF (no
// text) or NUL comes without its text; nothing comes after a NUL.
//
// Input: one byte giving the number of pieces less one, that many bytes
// placing the cuts, then the script.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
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
        const bool nul = line.find('\0') != std::string::npos;
        if (nul || (batch.flaw == isqlw::Flaw::None && line.find('\xFF') != std::string::npos)) {
            batch.flaw = nul ? isqlw::Flaw::NulByte : isqlw::Flaw::NotText;
            batch.flawLine = batch.lines + 1;
        }
        batch.text += line + "\n";
        ++batch.lines;
        for (char c : line) batch.blank = batch.blank && Blank(c);
        if (nul) break;  // nothing is read past a NUL
    }
    for (isqlw::Batch& batch : batches) {
        if (batch.flaw != isqlw::Flaw::None) batch.text.clear();
    }
    return batches;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t cuts = data[0] % 8u;
    if (size < 1 + cuts) return 0;
    const std::string script(reinterpret_cast<const char*>(data) + 1 + cuts, size - 1 - cuts);

    // Pieces end at whole characters (never before a continuation byte), and
    // none is empty: an empty piece is the end of the script.
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (std::size_t k = 0; k < cuts; ++k) {
        std::size_t cut = std::max(from, data[1 + k] * script.size() / 256);
        while (cut < script.size() && (static_cast<unsigned char>(script[cut]) & 0xC0) == 0x80) ++cut;
        if (cut > from) pieces.push_back(script.substr(from, cut - from));
        from = cut;
    }
    if (from < script.size()) pieces.push_back(script.substr(from));
    std::size_t nextPiece = 0;
    isqlw::BatchReader reader(
        [&](std::string& text) {
            if (nextPiece < pieces.size()) text += pieces[nextPiece++];
        },
        std::numeric_limits<std::size_t>::max());
    std::vector<isqlw::Batch> read;
    for (isqlw::Batch batch; reader.Next(batch);) read.push_back(batch);

    const std::vector<isqlw::Batch> expected = ReadLineByLine(script);
    Check(read.size() == expected.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        Check(read[i].text == expected[i].text);
        Check(read[i].lines == expected[i].lines);
        Check(read[i].blank == expected[i].blank);
        Check(!read[i].tooLarge);
        Check(read[i].flaw == expected[i].flaw);
        Check(read[i].flawLine == expected[i].flawLine);
    }
    return 0;
}
