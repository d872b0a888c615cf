#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "db/access/batch.h"
#include "isqlw/script_batches.h"

namespace isqlw {

// A batch of the script, its text in the form the driver takes it.
struct ReadyBatch : dbaccess::BatchText {
    int lines = 0;
    bool blank = true;
    bool tooLarge = false;
    Flaw flaw = Flaw::None;
    int flawLine = 0;
    long count = 1;
};

// Reads, cuts and converts the script's batches on a thread of its own, so
// that the next batch is ready while the current one is at the server. It
// keeps at most about `aheadUnits` UTF-16 units ready, and always the next
// batch, however long. A failure of the reading comes out of Next at the
// place of the script where it happened.
class BatchesAhead {
public:
    // `readPiece` and `largestBatchBytes` as BatchReader takes them;
    // `readPiece` is called on the reading thread alone, and may outlive
    // this object. `narrowIsUtf8`: whether the driver reads narrow text as
    // UTF-8.
    BatchesAhead(std::function<void(std::string&)> readPiece, std::size_t largestBatchBytes, std::size_t aheadUnits,
                 bool narrowIsUtf8 = false);
    // Stops the reading, without waiting for a read that is under way.
    ~BatchesAhead();
    BatchesAhead(const BatchesAhead&) = delete;
    BatchesAhead& operator=(const BatchesAhead&) = delete;

    // The next batch; false once the last one has been given.
    bool Next(ReadyBatch& batch);

private:
    // What the reading thread works on; it holds it as long as it runs.
    struct Shared;
    static void ReadAhead(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace isqlw
