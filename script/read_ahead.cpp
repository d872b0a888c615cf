#include "script/read_ahead.h"

#include "platform/file_pieces.h"

namespace modTalmerin {

ReadAhead::ReadAhead(platform::FileReader& reader, std::size_t pieceBytes)
    : reader_(reader),
      pieceBytes_(pieceBytes),
      atPositions_(reader.ReadsAtPositions() && pieceBytes >= kOverlap),
      roomCount_(atPositions_ ? kBlockRooms : kPieceRooms) {
    if (!atPositions_) {
        reading_.emplace_back(&ReadAhead::ReadAll, this);
        return;
    }
    for (std::size_t first = 0; first < kBlockReaders; ++first)
        reading_.emplace_back(&ReadAhead::ReadBlocks, this, first);
}

ReadAhead::~ReadAhead() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : reading_) thread.join();
}

ReadAhead::Piece ReadAhead::Next() {
    std::unique_lock<std::mutex> lock(mutex_);
    return atPositions_ ? NextBlock(lock) : NextPiece(lock);
}

ReadAhead::Piece ReadAhead::NextPiece(std::unique_lock<std::mutex>& lock) {
    if (takenBy_ > released_) {
        ++released_;
        changed_.notify_all();
    }
    const std::size_t piece = takenBy_;
    const std::size_t room = piece % roomCount_;
    changed_.wait(lock, [&] { return holding_[room] == piece + 1 || failure_; });
    if (holding_[room] != piece + 1) std::rethrow_exception(failure_);
    ++takenBy_;
    return Piece{rooms_[room], lengths_[room], rooms_[room].Space(0)};
}

void ReadAhead::ReadAll() {
    for (std::size_t piece = 0;; ++piece) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || piece < released_ + roomCount_; });
            if (stopping_) return;
        }
        // The room is free: the scan is done with it, and only this thread
        // writes it until it is handed out.
        const std::size_t room = piece % roomCount_;
        std::size_t bytes = 0;
        std::exception_ptr failure;
        try {
            bytes = reader_.ReadRawPiece(rooms_[room].Space(pieceBytes_), pieceBytes_);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (failure) {
                failure_ = failure;
            } else {
                lengths_[room] = bytes;
                holding_[room] = piece + 1;
            }
        }
        changed_.notify_all();
        if (failure || bytes == 0) return;
    }
}

// Block k is the file's bytes [k * pieceBytes_, (k + 1) * pieceBytes_), read
// into its room's space at kOverlap, after the kOverlap bytes before it
// (none for the first).
void ReadAhead::ReadBlocks(std::size_t first) {
    for (std::size_t block = first;; block += kBlockReaders) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            const auto over = [&] { return stopping_ || block > lastBlock_ || failedPiece_ < block; };
            changed_.wait(lock, [&] { return over() || block < released_ + roomCount_; });
            if (over()) return;
        }
        const std::size_t room = block % roomCount_;
        char* const space = rooms_[room].Space(kOverlap + pieceBytes_);
        const std::size_t before = block == 0 ? 0 : kOverlap;
        const std::size_t wanted = before + pieceBytes_;
        std::size_t bytes = 0;
        std::exception_ptr failure;
        try {
            bytes = reader_.ReadRawAt(space + kOverlap - before, wanted,
                                      static_cast<std::uint64_t>(block) * pieceBytes_ - before);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (failure) {
                if (block < failedPiece_) {
                    failure_ = failure;
                    failedPiece_ = block;
                }
            } else {
                lengths_[room] = kOverlap - before + bytes;  // where the bytes read end in the space
                holding_[room] = block + 1;
                if (bytes < wanted && block < lastBlock_) lastBlock_ = block;
            }
        }
        changed_.notify_all();
        if (failure || bytes < wanted) return;
    }
}

ReadAhead::Piece ReadAhead::NextBlock(std::unique_lock<std::mutex>& lock) {
    const std::size_t block = takenBy_;
    if (ended_) {
        // The end: the room of the last piece, which nobody reads into.
        ScriptMessageScanner::Room& last = rooms_[(block - 1) % roomCount_];
        last.BeginAt(0);
        return Piece{last, 0, last.Space(0)};
    }
    const std::size_t room = block % roomCount_;
    changed_.wait(lock, [&] { return holding_[room] == block + 1 || failedPiece_ <= block; });
    if (holding_[room] != block + 1) std::rethrow_exception(failure_);
    const std::size_t end = lengths_[room];
    ScriptMessageScanner::Room& held = rooms_[room];
    if (block > 0 && end < kOverlap) {
        // The file ends before this block (it has shrunk): what the piece
        // before left is the last piece, from that piece's room.
        ScriptMessageScanner::Room& before = rooms_[(block - 1) % roomCount_];
        const std::size_t begin = kOverlap + pieceBytes_ - left_;
        before.BeginAt(begin);
        ended_ = true;
        ++takenBy_;
        return Piece{before, left_, before.Space(0) + begin};
    }
    const std::size_t begin = block == 0 ? kOverlap : kOverlap - left_;
    std::size_t pieceEnd = end;
    if (end == kOverlap + pieceBytes_) {
        pieceEnd = kOverlap + platform::WholePieceLength(held.Space(0) + kOverlap, pieceBytes_, kOverlap);
        left_ = end - pieceEnd;
    } else {
        ended_ = true;
    }
    held.BeginAt(begin);
    // The rooms before this block's are free: its piece holds what they left.
    released_ = block;
    ++takenBy_;
    changed_.notify_all();
    return Piece{held, pieceEnd - begin, held.Space(0) + begin};
}

}  // namespace modTalmerin
