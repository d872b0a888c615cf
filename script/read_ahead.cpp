#include "script/read_ahead.h"

namespace modTalmerin {

ReadAhead::ReadAhead(platform::FileReader& reader, std::size_t pieceBytes)
    : reader_(reader), pieceBytes_(pieceBytes), reading_(&ReadAhead::ReadAll, this) {}

ReadAhead::~ReadAhead() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    reading_.join();
}

ReadAhead::Piece ReadAhead::Next() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (takenBy_ > released_) {
        ++released_;
        changed_.notify_all();
    }
    changed_.wait(lock, [this] { return read_ > takenBy_ || failure_; });
    if (read_ == takenBy_) std::rethrow_exception(failure_);
    const std::size_t room = takenBy_++ % kRooms;
    return Piece{rooms_[room], lengths_[room]};
}

void ReadAhead::ReadAll() {
    for (std::size_t piece = 0;; ++piece) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || piece < released_ + kRooms; });
            if (stopping_) return;
        }
        // The room is free: the scan is done with it, and only this thread
        // writes it until it is handed out.
        const std::size_t room = piece % kRooms;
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
                read_ = piece + 1;
            }
        }
        changed_.notify_all();
        if (failure || bytes == 0) return;
    }
}

}  // namespace modTalmerin
