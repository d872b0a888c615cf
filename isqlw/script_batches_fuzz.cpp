// Any script, read in any pieces: the batches are those of a simple reading
// of the whole script line by line (script_batches_reference.h), through
// block comments that nest, literals, delimited names, line comments and GO
// lines with their counts, line ends as the script holds them. A batch with
// a line that holds 0xFF (no text) or NUL, or whose GO line's count is
// refused, comes without its text; nothing comes after a NUL.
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
#include "isqlw/script_batches_reference.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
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

    const std::vector<isqlw::Batch> expected = isqlw::reference::ReadBatches(script);
    Check(read.size() == expected.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        Check(read[i].text == expected[i].text);
        Check(read[i].lines == expected[i].lines);
        Check(read[i].blank == expected[i].blank);
        Check(read[i].count == expected[i].count);
        Check(!read[i].tooLarge);
        Check(read[i].flaw == expected[i].flaw);
        Check(read[i].flawLine == expected[i].flawLine);
    }
    return 0;
}
