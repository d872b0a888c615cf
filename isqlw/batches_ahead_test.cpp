#include "isqlw/batches_ahead.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "common/failure.h"

// What this program holds on the heap through new, all threads together: a
// test's look at the room a reading keeps.
namespace {
std::atomic<long long> gLiveBytes{0};
}  // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    gLiveBytes += static_cast<long long>(malloc_usable_size(block));
    return block;
}
void operator delete(void* block) noexcept {
    if (block == nullptr) return;
    gLiveBytes -= static_cast<long long>(malloc_usable_size(block));
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace isqlw {
namespace {

constexpr std::size_t kLargest = std::size_t{1} << 20;

dbaccess::WideText Wide(const std::string& ascii) { return dbaccess::WideText(ascii.begin(), ascii.end()); }

// A script of `count` batches of `lines` lines each, and its batches' texts
// and lengths in the script (their GO lines included).
struct Script {
    Script(int count, int lines) {
        for (int b = 0; b < count; ++b) {
            std::string batch;
            for (int l = 0; l < lines; ++l) batch += "SELECT " + std::to_string(b * lines + l) + "\n";
            text += batch + "GO\n";
            batches.push_back(batch);
            bytes.push_back(batch.size() + 3);
        }
        batches.emplace_back();  // what follows the last GO line
        bytes.push_back(0);
    }
    std::string text;
    std::vector<std::string> batches;
    std::vector<std::size_t> bytes;
};

// Hands out the script `pieceBytes` at a time and counts what it handed out.
struct Pieces {
    std::shared_ptr<std::atomic<std::size_t>> given = std::make_shared<std::atomic<std::size_t>>(0);

    std::function<void(std::string&)> Of(const std::string& script, std::size_t pieceBytes) const {
        auto count = given;
        return [script, pieceBytes, count](std::string& piece) {
            const std::size_t at = *count;
            const std::size_t n = std::min(pieceBytes, script.size() - at);
            piece.append(script, at, n);
            *count += n;
        };
    }
};

struct AheadCase {
    const char* name;
    std::size_t aheadUnits;
    std::size_t pieceBytes;
    int batches = 300;
    int lines = 7;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const AheadCase& c, std::ostream* os) { *os << c.name; }

class BatchesAheadTest : public ::testing::TestWithParam<AheadCase> {};

// However far it reads ahead, the batches come in the script's order, each
// whole and converted, and the reading never runs further ahead than it
// may: what it holds ready, one batch and one piece. Empty batches count
// too: a script of GO lines alone is not read ahead whole.
TEST_P(BatchesAheadTest, GivesEveryBatchInOrderAndReadsNoFurtherAheadThanItMay) {
    const AheadCase& c = GetParam();
    const Script script(c.batches, c.lines);
    const std::size_t batchBytes = script.bytes[script.bytes.size() - 2];  // the longest
    Pieces pieces;
    BatchesAhead ahead(pieces.Of(script.text, c.pieceBytes), kLargest, c.aheadUnits);
    std::size_t taken = 0;
    ReadyBatch batch;
    for (std::size_t b = 0; b < script.batches.size(); ++b) {
        const std::string& expected = script.batches[b];
        ASSERT_TRUE(ahead.Next(batch));
        EXPECT_EQ(batch.text, Wide(expected));
        EXPECT_EQ(batch.lines, expected.empty() ? 0 : c.lines);
        EXPECT_EQ(batch.blank, expected.empty());
        taken += script.bytes[b];
        // Once, the reading is given time to run as far ahead as it would.
        if (b == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_LE(*pieces.given, taken + c.aheadUnits + batchBytes + c.pieceBytes) << "batch " << b;
    }
    EXPECT_FALSE(ahead.Next(batch));
    EXPECT_FALSE(ahead.Next(batch));
}

INSTANTIATE_TEST_SUITE_P(Limits, BatchesAheadTest,
                         ::testing::Values(AheadCase{"OneUnitInTinyPieces", 1, 5}, AheadCase{"OneUnit", 1, 4096},
                                           AheadCase{"SomeBatches", 200, 64},
                                           AheadCase{"WholeScript", std::size_t{1} << 20, 1000},
                                           AheadCase{"EmptyBatches", 6400, 4096, 100000, 0}),
                         [](const ::testing::TestParamInfo<AheadCase>& p) { return std::string(p.param.name); });

// A failure of the reading comes after the batches read before it, once.
TEST(BatchesAheadFailureTest, ComesAtItsPlaceInTheScript) {
    const std::string good = "PRINT 'one'\nGO\nPRINT 'two'\nGO\n";
    auto at = std::make_shared<std::size_t>(0);
    BatchesAhead ahead(
        [good, at](std::string& piece) {
            if (*at == good.size()) throw modTalmerin::Failure(70, "Permission denied");
            piece = good.substr(*at, 5);
            *at += piece.size();
        },
        kLargest, 1);
    ReadyBatch batch;
    ASSERT_TRUE(ahead.Next(batch));
    EXPECT_EQ(batch.text, Wide("PRINT 'one'\n"));
    ASSERT_TRUE(ahead.Next(batch));
    EXPECT_EQ(batch.text, Wide("PRINT 'two'\n"));
    try {
        ahead.Next(batch);
        ADD_FAILURE() << "the failure was lost";
    } catch (const modTalmerin::Failure& failure) {
        EXPECT_EQ(failure.Number, 70);
    }
    EXPECT_FALSE(ahead.Next(batch));
}

// Where the driver reads narrow text as UTF-8, a batch stays as it was read;
// one with bytes that form no character is converted, as it would be anyway.
TEST(BatchesAheadNarrowTest, KeepsUtf8AsReadAndConvertsTheRest) {
    const std::string good = "SELECT N'caf\xC3\xA9 \xF0\x9F\x98\x80'\n";
    const std::string faulty = "SELECT 'a\xC3'\n";  // malformed, but no 0xFF: the batch is not refused
    const std::string script = good + "GO\n" + faulty + "GO\n";
    for (const bool narrow : {true, false}) {
        BatchesAhead ahead(Pieces().Of(script, 7), kLargest, std::size_t{1} << 20, narrow);
        ReadyBatch batch;
        ASSERT_TRUE(ahead.Next(batch));
        EXPECT_EQ(batch.wide, !narrow);
        EXPECT_EQ(batch.utf8, narrow ? good : "");
        EXPECT_EQ(batch.text, narrow ? dbaccess::WideText() : dbaccess::ToWide(good));
        ASSERT_TRUE(ahead.Next(batch));
        EXPECT_TRUE(batch.wide);
        EXPECT_EQ(batch.utf8, "");
        EXPECT_EQ(batch.text, dbaccess::ToWide(faulty));
    }
}

// A script that waits (a pipe nobody writes to) does not hold up the end:
// the reading ends on its own once its read returns.
TEST(BatchesAheadStopTest, DoesNotWaitForAReadUnderWay) {
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool reading = false;
        bool open = false;
        bool done = false;
    };
    auto gate = std::make_shared<Gate>();
    {
        BatchesAhead ahead(
            [gate](std::string& piece) {
                std::unique_lock<std::mutex> lock(gate->mutex);
                if (gate->reading) {  // the second read waits until the gate opens
                    gate->changed.wait(lock, [&] { return gate->open; });
                    gate->done = true;
                    gate->changed.notify_all();
                    return;
                }
                gate->reading = true;
                piece = "SELECT 1\nGO\n";
            },
            kLargest, std::size_t{1} << 20);
        ReadyBatch batch;
        ASSERT_TRUE(ahead.Next(batch));
        EXPECT_EQ(batch.text, Wide("SELECT 1\n"));
    }
    // Were the end to wait for the read, it would never have come here.
    std::unique_lock<std::mutex> lock(gate->mutex);
    gate->open = true;
    gate->changed.notify_all();
    gate->changed.wait(lock, [&] { return gate->done; });
}

// When the tool stops, the reading stops too: no piece is read after the one
// under way, though the script goes on.
TEST(BatchesAheadStopTest, StopsReadingWhenTheToolStops) {
    auto reads = std::make_shared<std::atomic<std::size_t>>(0);
    {
        BatchesAhead ahead(
            [reads](std::string& piece) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                piece = "SELECT 1\nGO\n";
                ++*reads;
            },
            kLargest, std::size_t{1} << 20);
        ReadyBatch batch;
        ASSERT_TRUE(ahead.Next(batch));
    }
    const std::size_t atTheEnd = *reads;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LE(*reads, atTheEnd + 1);
}

// The reading holds all it may and waits for room when the tool ends: it is
// woken and ends, and the end waits for it. Ended on a thread of its own, so
// that a reading never woken shows as a failure rather than a hang.
TEST(BatchesAheadStopTest, WakesAndEndsAReadingThatWaitsForRoom) {
    auto reads = std::make_shared<std::atomic<std::size_t>>(0);
    auto ahead = std::make_unique<BatchesAhead>(
        [reads](std::string& piece) {
            piece = "SELECT 1\nGO\n";
            ++*reads;
        },
        kLargest, 1000);
    ReadyBatch batch;
    ASSERT_TRUE(ahead->Next(batch));
    // Full: the reads stop.
    for (std::size_t before = 0; before != *reads;) {
        before = *reads;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> end = ended->get_future();
    std::thread([ending = std::move(ahead), ended]() mutable {
        ending.reset();
        ended->set_value();
    }).detach();
    ASSERT_EQ(end.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the reading was not woken";
    // The reading has let go of its source: it has ended.
    EXPECT_EQ(reads.use_count(), 1);
}

// The room of a large batch goes with it: once it has been taken and small
// ones follow, the reading and what it holds ready keep no more than a
// small part of it.
TEST(BatchesAheadMemoryTest, KeepsNoRoomOfALargeBatchForTheSmallOnesAfterIt) {
    std::string text = "SELECT '" + std::string(std::size_t{1} << 20, 'x') + "'\nGO\n";
    for (int i = 0; i < 2000; ++i) text += "SELECT 1\nGO\n";
    const auto script = std::make_shared<const std::string>(std::move(text));
    auto at = std::make_shared<std::size_t>(0);
    const long long before = gLiveBytes;
    {
        BatchesAhead ahead(
            [script, at](std::string& piece) {
                const std::size_t n = std::min(std::size_t{64} * 1024, script->size() - *at);
                piece.append(*script, *at, n);
                *at += n;
            },
            std::size_t{16} << 20, 4096);
        ReadyBatch batch;
        ASSERT_TRUE(ahead.Next(batch));
        EXPECT_EQ(batch.text.size(), (std::size_t{1} << 20) + 10);
        for (int i = 0; i < 100; ++i) ASSERT_TRUE(ahead.Next(batch));
        EXPECT_EQ(batch.text, Wide("SELECT 1\n"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the reading fills what it may hold
        EXPECT_LT(gLiveBytes - before, 256 * 1024);
    }
}

}  // namespace
}  // namespace isqlw
