#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/file_system.h"
#include "script/script_messages.h"

namespace modTalmerin {

// Reads a file's raw pieces on a thread of its own, each into a room of the
// scanner, while the caller scans the pieces before: the time of a read and a
// scan together becomes that of the longer one. The pieces come in the
// file's order, each read once and none after a read that failed; at most
// three are held at a time.
class ReadAhead {
public:
    struct Piece {
        ScriptMessageScanner::Room& room;
        std::size_t bytes;  // 0 at the end of the file
    };

    // Starts reading `reader` in pieces of at most `pieceBytes`.
    ReadAhead(platform::FileReader& reader, std::size_t pieceBytes);
    // Stops the reading after the read under way and waits for it.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next piece, once read; throws what its read threw. The piece
    // handed out before goes back to be read into. Not called again after
    // the end of the file.
    Piece Next();

private:
    static constexpr std::size_t kRooms = 3;

    void ReadAll();

    platform::FileReader& reader_;
    const std::size_t pieceBytes_;
    std::array<ScriptMessageScanner::Room, kRooms> rooms_;
    std::array<std::size_t, kRooms> lengths_{};

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t read_ = 0;      // pieces read
    std::size_t takenBy_ = 0;   // pieces handed out
    std::size_t released_ = 0;  // pieces handed out and done with
    std::exception_ptr failure_;
    bool stopping_ = false;
    std::thread reading_;  // started last, once all above is set
};

}  // namespace modTalmerin
