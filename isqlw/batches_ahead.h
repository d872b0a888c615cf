#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "db/access/odbc_text.h"
#include "isqlw/script_batches.h"

namespace isqlw {

// A batch of the script as the driver takes it.
struct ReadyBatch {
    dbaccess::WideText text;
    int lines = 0;
    bool blank = true;
    bool tooLarge = false;
};

// Reads, cuts and converts the script's batches on a thread of its own, so
// that the next batch is ready while the current one is at the server. It
// keeps at most about `aheadUnits` UTF-16 units ready, and always the next
// batch, however long. A failure of the reading comes out of Next at the
// place of the script where it happened.
class BatchesAhead {
public:
    BatchesAhead(BatchReader& reader, std::size_t aheadUnits);
    // Stops the reading, wherever it stands.
    ~BatchesAhead();
    BatchesAhead(const BatchesAhead&) = delete;
    BatchesAhead& operator=(const BatchesAhead&) = delete;

    // The next batch; false once the last one has been given.
    bool Next(ReadyBatch& batch);

private:
    void ReadAhead();

    BatchReader& reader_;
    const std::size_t aheadUnits_;

    std::mutex mutex_;
    std::condition_variable filled_;
    std::condition_variable drained_;
    std::deque<ReadyBatch> ready_;
    std::size_t readyUnits_ = 0;
    bool ended_ = false;
    bool stopping_ = false;
    bool taking_ = false;       // Next waits for a batch
    bool waitingRoom_ = false;  // ReadAhead waits for batches to be taken
    std::exception_ptr failure_;

    std::thread thread_;  // last: it starts once the rest is in place
};

}  // namespace isqlw
