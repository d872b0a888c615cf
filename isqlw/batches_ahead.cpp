#include "isqlw/batches_ahead.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <utility>

namespace isqlw {

namespace {

// What a batch held ready weighs: its text, in UTF-16 units or in bytes, and
// about what it costs beside it, so that a great many tiny batches are held
// ready too.
std::size_t Weight(const ReadyBatch& batch) { return batch.utf8.size() + batch.text.size() + 64; }

}  // namespace

struct BatchesAhead::Shared {
    Shared(std::function<void(std::string&)> readPiece, std::size_t largestBatchBytes, std::size_t units,
           bool narrowUtf8)
        : reader(std::move(readPiece), largestBatchBytes), aheadUnits(units), narrowIsUtf8(narrowUtf8) {}

    BatchReader reader;
    const std::size_t aheadUnits;
    const bool narrowIsUtf8;

    std::mutex mutex;
    std::condition_variable filled;
    std::condition_variable drained;
    std::deque<ReadyBatch> ready;
    std::size_t readyUnits = 0;
    bool ended = false;
    bool stopping = false;
    bool taking = false;       // Next waits for a batch
    bool waitingRoom = false;  // the reading waits for batches to be taken
    std::exception_ptr failure;
};

BatchesAhead::BatchesAhead(std::function<void(std::string&)> readPiece, std::size_t largestBatchBytes,
                           std::size_t aheadUnits, bool narrowIsUtf8)
    : shared_(std::make_shared<Shared>(std::move(readPiece), largestBatchBytes, aheadUnits, narrowIsUtf8)),
      thread_(ReadAhead, shared_) {}

BatchesAhead::~BatchesAhead() {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->stopping = true;
    const bool idle = shared_->waitingRoom || shared_->ended;
    lock.unlock();
    shared_->drained.notify_one();
    // A read under way may wait as long as its source does (a pipe, a
    // terminal): the thread ends on its own once it returns.
    if (idle) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

bool BatchesAhead::Next(ReadyBatch& batch) {
    Shared& s = *shared_;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.taking = true;
    s.filled.wait(lock, [&s] { return !s.ready.empty() || s.ended; });
    s.taking = false;
    if (s.ready.empty()) {
        if (!s.failure) return false;
        std::rethrow_exception(std::exchange(s.failure, nullptr));
    }
    batch = std::move(s.ready.front());
    s.ready.pop_front();
    s.readyUnits -= Weight(batch);
    // The reading goes on once half of what it holds ready has been taken:
    // it wakes now and then, not at every batch.
    if (s.waitingRoom && s.readyUnits <= s.aheadUnits / 2) {
        lock.unlock();
        s.drained.notify_one();
    }
    return true;
}

void BatchesAhead::ReadAhead(const std::shared_ptr<Shared>& shared) {
    Shared& s = *shared;
    Batch read;
    for (;;) {
        ReadyBatch batch;
        bool more = false;
        std::exception_ptr failure;
        try {
            more = s.reader.Next(read);
            if (more) {
                try {
                    static_cast<dbaccess::BatchText&>(batch) =
                        dbaccess::ToBatchText(std::move(read.text), s.narrowIsUtf8);
                } catch (const std::bad_alloc&) {
                    // Its text is read whole, but its driver's form does not fit.
                    read.flaw = Flaw::NoMemory;
                    read.flawLine = 1;
                }
                batch.lines = read.lines;
                batch.blank = read.blank;
                batch.tooLarge = read.tooLarge;
                batch.flaw = read.flaw;
                batch.flawLine = read.flawLine;
                batch.count = read.count;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        std::unique_lock<std::mutex> lock(s.mutex);
        if (s.stopping) return;
        if (more) {
            s.readyUnits += Weight(batch);
            s.ready.push_back(std::move(batch));
        } else {
            s.failure = failure;
            s.ended = true;
        }
        const bool wake = s.taking;
        const bool full = s.readyUnits >= s.aheadUnits;
        if (full) s.waitingRoom = true;
        lock.unlock();
        if (wake) s.filled.notify_one();
        if (s.ended) return;
        if (full) {
            lock.lock();
            s.drained.wait(lock, [&s] { return s.readyUnits <= s.aheadUnits / 2 || s.stopping; });
            s.waitingRoom = false;
            if (s.stopping) return;
        }
    }
}

}  // namespace isqlw
