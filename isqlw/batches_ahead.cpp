#include "isqlw/batches_ahead.h"

#include <utility>

namespace isqlw {

namespace {

// What a batch held ready weighs, in UTF-16 units: its text and about what
// it costs beside it, so that a great many tiny batches are held ready too.
std::size_t Weight(const ReadyBatch& batch) { return batch.text.size() + 64; }

}  // namespace

BatchesAhead::BatchesAhead(BatchReader& reader, std::size_t aheadUnits)
    : reader_(reader), aheadUnits_(aheadUnits), thread_([this] { ReadAhead(); }) {}

BatchesAhead::~BatchesAhead() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    drained_.notify_one();
    thread_.join();
}

bool BatchesAhead::Next(ReadyBatch& batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    taking_ = true;
    filled_.wait(lock, [this] { return !ready_.empty() || ended_; });
    taking_ = false;
    if (ready_.empty()) {
        if (!failure_) return false;
        std::exception_ptr failure = std::exchange(failure_, nullptr);
        std::rethrow_exception(failure);
    }
    batch = std::move(ready_.front());
    ready_.pop_front();
    readyUnits_ -= Weight(batch);
    // The reading goes on once half of what it holds ready has been taken:
    // it wakes now and then, not at every batch.
    if (waitingRoom_ && readyUnits_ <= aheadUnits_ / 2) {
        lock.unlock();
        drained_.notify_one();
    }
    return true;
}

void BatchesAhead::ReadAhead() {
    Batch read;
    for (;;) {
        ReadyBatch batch;
        bool more = false;
        std::exception_ptr failure;
        try {
            more = reader_.Next(read);
            if (more) {
                batch.text = dbaccess::ToWide(read.text);
                batch.lines = read.lines;
                batch.blank = read.blank;
                batch.tooLarge = read.tooLarge;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (more && !failure) {
            readyUnits_ += Weight(batch);
            ready_.push_back(std::move(batch));
        } else {
            failure_ = failure;
            ended_ = true;
        }
        const bool wake = taking_;
        if (ended_) {
            lock.unlock();
            if (wake) filled_.notify_one();
            return;
        }
        if (readyUnits_ >= aheadUnits_) {
            if (wake) filled_.notify_one();
            waitingRoom_ = true;
            drained_.wait(lock, [this] { return readyUnits_ <= aheadUnits_ / 2 || stopping_; });
            waitingRoom_ = false;
            if (stopping_) return;
            continue;
        }
        if (stopping_) return;
        lock.unlock();
        if (wake) filled_.notify_one();
    }
}

}  // namespace isqlw
