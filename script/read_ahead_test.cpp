#include "script/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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

std::string Text(const ReadAhead::Piece& piece) {
    // The room's space is where the read wrote.
    return std::string(piece.room.Space(piece.bytes), piece.bytes);
}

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

}  // namespace
}  // namespace modTalmerin
