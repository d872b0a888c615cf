#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "script/script_messages.h"

namespace modTalmerin {

// Reads a file's raw pieces on threads of its own, each into a room of the
// scanner, while the caller scans the pieces before: the time of a read and a
// scan together becomes that of the longer one. The pieces come in the
// file's order, each ending at a whole character; once a read has failed,
// no read begins but of what comes before it.
//
// A file read piece by piece (a pipe) is read by one thread, three pieces
// at most held at a time. A file that is read at positions is read by two
// threads, each taking every other block of the file into a room of its own,
// six at most held at a time: the kernel's copy of a cached file takes
// longer than its scan, and where cores are free two copies at once bring the
// reading down to the scan's time. Each block is read with the bytes before
// it that its predecessor's piece left to the next (at most kOverlap of them:
// a piece ends after the block's last line feed among its last kOverlap
// bytes, or else after its last whole UTF-8 character), so that no bytes are
// moved from one room to another.
class ReadAhead {
public:
    struct Piece {
        ScriptMessageScanner::Room& room;
        std::size_t bytes;  // 0 at the end of the file
        const char* data;   // where they lie in the room
    };

    // Starts reading `reader` in pieces of at most `pieceBytes` (at least
    // kOverlap when the reader reads at positions).
    ReadAhead(platform::FileReader& reader, std::size_t pieceBytes);
    // Stops the reading after the reads under way and waits for them.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next piece, once read; throws what its read threw. The piece
    // handed out before goes back to be read into. Not called again after
    // the end of the file.
    Piece Next();

    static constexpr std::size_t kOverlap = std::size_t{64} * 1024;

private:
    static constexpr std::size_t kPieceRooms = 3;
    static constexpr std::size_t kBlockRooms = 6;
    static constexpr std::size_t kBlockReaders = 2;

    void ReadAll();
    void ReadBlocks(std::size_t first);
    Piece NextPiece(std::unique_lock<std::mutex>& lock);
    Piece NextBlock(std::unique_lock<std::mutex>& lock);

    platform::FileReader& reader_;
    const std::size_t pieceBytes_;
    const bool atPositions_;
    const std::size_t roomCount_;
    std::array<ScriptMessageScanner::Room, kBlockRooms> rooms_;
    std::array<std::size_t, kBlockRooms> lengths_{};
    std::array<std::size_t, kBlockRooms> holding_{};  // 1 + the number of the piece read into the room, or 0

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t takenBy_ = 0;   // pieces handed out
    std::size_t released_ = 0;  // pieces whose rooms may be read into again
    std::exception_ptr failure_;
    std::size_t failedPiece_ = SIZE_MAX;
    std::size_t lastBlock_ = SIZE_MAX;  // the first block found short: the end of the file
    bool stopping_ = false;
    // While blocks are handed out: the bytes at the end of the block handed
    // out before that its piece left, and whether that was the last piece.
    std::size_t left_ = 0;
    bool ended_ = false;
    std::vector<std::thread> reading_;  // started last, once all above is set
};

}  // namespace modTalmerin
