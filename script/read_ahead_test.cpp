#include "script/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "common/failure.h"

namespace modTalmerin {
namespace {

// Hands out the given pieces in turn, then the end; the read numbered
// `failing` throws instead. Counts the reads, and notes how far they ran
// ahead of the pieces the caller had taken.
class PiecesReader : public platform::FileReader {
public:
    PiecesReader(std::vector<std::string> pieces, std::size_t failing = SIZE_MAX)
        : pieces_(std::move(pieces)), failing_(failing) {}

    void ReadPiece(std::size_t, std::string&) override { ADD_FAILURE() << "read as text"; }
    std::size_t ReadRawPiece(char* bytes, std::size_t room) override {
        const std::size_t read = reads++;
        farthestAhead = std::max(farthestAhead.load(), read - std::min(read, taken.load()));
        if (read == failing_) throw Failure(57, "device error");
        if (read >= pieces_.size()) return 0;
        const std::string& piece = pieces_[read];
        EXPECT_LE(piece.size(), room);
        return piece.copy(bytes, piece.size());
    }
    void Close() override {}

    std::atomic<std::size_t> reads{0};
    std::atomic<std::size_t> taken{0};  // set by the caller as it takes pieces
    std::atomic<std::size_t> farthestAhead{0};

private:
    std::vector<std::string> pieces_;
    std::size_t failing_;
};

std::string Text(const ReadAhead::Piece& piece) { return std::string(piece.data, piece.bytes); }

TEST(ReadAheadTest, HandsOutEveryPieceInOrderEachReadOnceAndAtMostThreeAhead) {
    std::vector<std::string> pieces;
    for (int k = 0; k < 50; ++k) pieces.push_back("piece " + std::to_string(k) + std::string(k % 7, '.'));
    PiecesReader reader(pieces);
    std::vector<std::string> got;
    {
        ReadAhead ahead(reader, 64);
        for (;;) {
            const ReadAhead::Piece piece = ahead.Next();
            reader.taken = got.size();
            if (piece.bytes == 0) break;
            got.push_back(Text(piece));
        }
    }
    EXPECT_EQ(got, pieces);
    EXPECT_EQ(reader.reads, pieces.size() + 1);  // the last read finds the end
    // The piece in use and the two read after it.
    EXPECT_LE(reader.farthestAhead, 3u);
}

TEST(ReadAheadTest, AFailedReadIsThrownAfterThePiecesBeforeItAndNothingIsReadAfterIt) {
    PiecesReader reader({"a", "b", "c", "d", "e", "f"}, 2);
    std::vector<std::string> got;
    {
        ReadAhead ahead(reader, 8);
        got.push_back(Text(ahead.Next()));
        got.push_back(Text(ahead.Next()));
        EXPECT_THROW(ahead.Next(), Failure);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(reader.reads, 3u);
}

TEST(ReadAheadTest, ACallerThatStopsEarlyEndsTheReadingWithinThreePieces) {
    std::vector<std::string> pieces(100, "x");
    PiecesReader reader(pieces);
    {
        ReadAhead ahead(reader, 8);
        EXPECT_EQ(Text(ahead.Next()), "x");
    }
    EXPECT_LE(reader.reads, 3u);
}

// A file read at positions: its bytes, as they are when a read begins at or
// past `shrinksFrom` (then only the first `shrunkSize` are left); the read
// at `failingOffset` throws. Several threads read it at once.
class PositionsReader : public platform::FileReader {
public:
    explicit PositionsReader(std::string bytes) : bytes_(std::move(bytes)) {}

    void ReadPiece(std::size_t, std::string&) override { ADD_FAILURE() << "read as text"; }
    std::size_t ReadRawPiece(char*, std::size_t) override {
        ADD_FAILURE() << "read piece by piece";
        return 0;
    }
    bool ReadsAtPositions() override { return true; }
    std::size_t ReadRawAt(char* bytes, std::size_t count, std::uint64_t offset) override {
        ++reads;
        if (offset == failingOffset) throw Failure(57, "device error");
        const std::size_t size = offset >= shrinksFrom ? shrunkSize : bytes_.size();
        if (offset >= size) return 0;
        return bytes_.copy(bytes, std::min<std::size_t>(count, size - offset), offset);
    }
    void Close() override {}

    std::uint64_t failingOffset = UINT64_MAX;
    std::uint64_t shrinksFrom = UINT64_MAX;
    std::size_t shrunkSize = 0;
    std::atomic<std::size_t> reads{0};

private:
    std::string bytes_;
};

// Twice the overlap, so that a block holds line feeds the next cannot reach.
constexpr std::size_t kBlock = 2 * ReadAhead::kOverlap;

// Lines of every length up to `longest`, some of two-byte characters, to
// `size` bytes.
std::string Lines(std::size_t size, std::size_t longest) {
    std::string text;
    for (std::size_t line = 0; text.size() < size; ++line) {
        const std::size_t length = (line * 7919) % longest;
        text += line % 3 == 0 ? std::string(length / 2 * 2, 'x') : std::string();
        for (std::size_t k = 0; line % 3 != 0 && k < length / 2; ++k) text += "\xC3\xA9";
        text += '\n';
    }
    text.resize(size);
    if (!text.empty() && text.back() == '\xC3') text.back() = 'x';  // no character cut at the end
    return text;
}

// The pieces, read to the end, each ending after a line feed or at a whole
// character, joined.
std::string ReadAllAtPositions(PositionsReader& reader) {
    std::string joined;
    ReadAhead ahead(reader, kBlock);
    for (;;) {
        const ReadAhead::Piece piece = ahead.Next();
        if (piece.bytes == 0) return joined;
        const auto last = static_cast<unsigned char>(piece.data[piece.bytes - 1]);
        EXPECT_TRUE(last == '\n' || last < 0x80 || last == 0xA9) << "a piece ends inside a character";
        joined.append(piece.data, piece.bytes);
    }
}

TEST(ReadAheadTest, AFileReadAtPositionsComesWholeInOrderInPiecesOfWholeCharacters) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock,
                                   3 * kBlock + 5, 13 * kBlock + 77}) {
        // Short lines, and lines longer than a block, whose pieces end at a character.
        for (const std::size_t longest : {std::size_t{200}, 3 * kBlock}) {
            const std::string file = Lines(size, longest);
            PositionsReader reader(file);
            EXPECT_EQ(ReadAllAtPositions(reader), file) << size << " bytes, lines up to " << longest;
        }
    }
}

TEST(ReadAheadTest, AFileThatShrinksWhileItIsReadAtPositionsEndsWhereTheReadsFoundItsEnd) {
    const std::string file = Lines(6 * kBlock, 200);
    // Found in the third block, and before it.
    for (std::size_t shrunk : {2 * kBlock + kBlock / 2, kBlock + kBlock / 2}) {
        if (file[shrunk - 1] == '\xC3') ++shrunk;  // no character cut at the end
        PositionsReader reader(file);
        reader.shrinksFrom = 2 * kBlock - ReadAhead::kOverlap;
        reader.shrunkSize = shrunk;
        EXPECT_EQ(ReadAllAtPositions(reader), file.substr(0, std::max(shrunk, 2 * kBlock))) << shrunk;
    }
}

TEST(ReadAheadTest, AFailedReadAtAPositionIsThrownAfterThePiecesBeforeIt) {
    const std::string file = Lines(10 * kBlock, 200);
    PositionsReader reader(file);
    reader.failingOffset = 3 * kBlock - ReadAhead::kOverlap;
    std::string joined;
    ReadAhead ahead(reader, kBlock);
    for (int piece = 0; piece < 3; ++piece) {
        const ReadAhead::Piece got = ahead.Next();
        joined.append(got.data, got.bytes);
    }
    EXPECT_THROW(ahead.Next(), Failure);
    EXPECT_EQ(joined, file.substr(0, joined.size()));
    EXPECT_GE(joined.size(), 3 * kBlock - ReadAhead::kOverlap);
}

}  // namespace
}  // namespace modTalmerin
