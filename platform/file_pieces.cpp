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

std::size_t PieceLength(const std::string& text, std::size_t start, std::size_t pieceBytes) {
    const std::size_t piece = text.size() - start;
    if (piece != pieceBytes) return piece;
    const std::size_t lineFeed = text.rfind('\n');
    const std::size_t keep =
        lineFeed != std::string::npos && lineFeed >= start ? lineFeed + 1 - start : WholeUtf8Characters(text, start);
    return keep > 0 ? keep : piece;
}

// Read in place; converted only when it holds more than ASCII.
void KeepPiece(std::string& text, std::size_t start, std::size_t length) {
    text.resize(start + length);
    if (IsAscii(text.data() + start, length)) return;
    std::string converted;
    try {
        converted = FromCodePage(text.substr(start));
    } catch (...) {
        text.resize(start);
        throw;
    }
    text.resize(start);
    text += converted;
}

}  // namespace platform
