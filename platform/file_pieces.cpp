#include "platform/file_pieces.h"

#include "platform/text_encoding.h"

namespace platform {

namespace {

// How much of the bytes from `start` on is left once a UTF-8 sequence begun
// in the last three and not finished there is taken off.
std::size_t WholeUtf8Characters(const std::string& bytes, std::size_t start) {
    const std::size_t n = bytes.size() - start;
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const unsigned char c = static_cast<unsigned char>(bytes[start + n - back]);
        if ((c & 0xC0) == 0x80) continue;
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? n - back : n;
    }
    return n;
}

}  // namespace

void PieceReader::ReadPiece(std::size_t pieceBytes, std::string& text) {
    // Read in place, after what waited from the last piece.
    const std::size_t start = text.size();
    text += waiting_;
    waiting_.clear();
    try {
        const bool ended = ReadUpTo(pieceBytes, text);
        std::size_t piece = text.size() - start;
        if (!ended) {
            const std::size_t lineFeed = text.rfind('\n');
            const std::size_t whole = lineFeed != std::string::npos && lineFeed >= start
                                          ? lineFeed + 1 - start
                                          : WholeUtf8Characters(text, start);
            if (whole > 0) piece = whole;
        }
        waiting_.assign(text, start + piece, std::string::npos);
        text.resize(start + piece);
        // Converted only when it holds more than ASCII.
        if (!IsAscii(text.data() + start, piece)) {
            std::string converted = FromCodePage(text.substr(start));
            text.resize(start);
            text += converted;
        }
    } catch (...) {
        waiting_.insert(0, text, start, std::string::npos);
        text.resize(start);
        throw;
    }
}

}  // namespace platform
