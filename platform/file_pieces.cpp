#include "platform/file_pieces.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/failure.h"
#include "platform/file_error_numbers.h"
#include "platform/text_encoding.h"

namespace platform {

namespace {

// How much of the `count` bytes is left once a UTF-8 sequence begun in the
// last three and not finished there is taken off.
std::size_t WholeUtf8Characters(const char* bytes, std::size_t count) {
    for (std::size_t back = 1; back <= 3 && back <= count; ++back) {
        const unsigned char c = static_cast<unsigned char>(bytes[count - back]);
        if ((c & 0xC0) == 0x80) continue;
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? count - back : count;
    }
    return count;
}

}  // namespace

std::size_t WholePieceLength(const char* bytes, std::size_t count, std::size_t lookBack) {
    const std::size_t from = count - std::min(count, lookBack);
    const std::size_t lineFeed = std::string_view(bytes + from, count - from).rfind('\n');
    return lineFeed != std::string_view::npos ? from + lineFeed + 1 : WholeUtf8Characters(bytes, count);
}

// Only the systems' readers read at positions.
std::size_t FileReader::ReadRawAt(char*, std::size_t, std::uint64_t) {
    throw modTalmerin::Failure(kPathFileAccessError, "The file cannot be read at a position");
}

void PieceReader::ReadPiece(std::size_t pieceBytes, std::string& text) {
    // Read in place; converted only when it holds more than ASCII.
    const std::size_t start = text.size();
    text.resize(start + pieceBytes);
    std::size_t piece = 0;
    try {
        piece = ReadRawPiece(&text[start], pieceBytes);
    } catch (...) {
        text.resize(start);
        throw;
    }
    text.resize(start + piece);
    if (IsAscii(text.data() + start, piece)) return;
    try {
        std::string converted = FromCodePage(text.substr(start));
        text.resize(start);
        text += converted;
    } catch (...) {
        waiting_.insert(0, text, start, std::string::npos);
        text.resize(start);
        throw;
    }
}

std::size_t PieceReader::ReadRawPiece(char* bytes, std::size_t room) {
    // After what waited from the last piece.
    std::size_t got = std::min(room, waiting_.size());
    std::memcpy(bytes, waiting_.data(), got);
    waiting_.erase(0, got);
    bool ended = false;
    try {
        ended = ReadInto(bytes, room, got);
    } catch (...) {
        waiting_.insert(0, bytes, got);
        throw;
    }
    std::size_t piece = got;
    if (!ended) {
        const std::size_t whole = WholePieceLength(bytes, got, got);
        if (whole > 0) piece = whole;
    }
    waiting_.insert(0, bytes + piece, got - piece);
    return piece;
}

}  // namespace platform
