#include "isqlw/batches_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "common/failure.h"

namespace isqlw {
namespace {

constexpr std::size_t kLargest = std::size_t{1} << 20;

dbaccess::WideText Wide(const std::string& ascii) { return dbaccess::WideText(ascii.begin(), ascii.end()); }

// A script of `count` batches of `lines` lines each, and its batches' texts.
struct Script {
    Script(int count, int lines) {
        for (int b = 0; b < count; ++b) {
            std::string batch;
            for (int l = 0; l < lines; ++l) batch += "SELECT " + std::to_string(b * lines + l) + "\n";
            text += batch + "GO\n";
            batches.push_back(batch);
        }
        batches.emplace_back();  // what follows the last GO line
    }
    std::string text;
    std::vector<std::string> batches;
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
};

void PrintTo(const AheadCase& c, std::ostream* os) { *os << c.name; }

class BatchesAheadTest : public ::testing::TestWithParam<AheadCase> {};

// However far it reads ahead, the batches come in the script's order, each
// whole and converted, and the reading never runs further ahead than it
// may: what it holds ready, one batch and one piece.
TEST_P(BatchesAheadTest, GivesEveryBatchInOrderAndReadsNoFurtherAheadThanItMay) {
    const Script script(300, 7);
    const std::size_t batchBytes = script.batches[script.batches.size() - 2].size() + 3;  // the longest
    Pieces pieces;
    BatchesAhead ahead(pieces.Of(script.text, GetParam().pieceBytes), kLargest, GetParam().aheadUnits);
    std::size_t taken = 0;
    ReadyBatch batch;
    for (const std::string& expected : script.batches) {
        ASSERT_TRUE(ahead.Next(batch));
        EXPECT_EQ(batch.text, Wide(expected));
        EXPECT_EQ(batch.lines, expected.empty() ? 0 : 7);
        EXPECT_EQ(batch.blank, expected.empty());
        taken += expected.size() + (expected.empty() ? 0 : 3);
        EXPECT_LE(*pieces.given, taken + GetParam().aheadUnits + batchBytes + GetParam().pieceBytes);
    }
    EXPECT_FALSE(ahead.Next(batch));
    EXPECT_FALSE(ahead.Next(batch));
}

INSTANTIATE_TEST_SUITE_P(Limits, BatchesAheadTest,
                         ::testing::Values(AheadCase{"OneUnitSmallPieces", 1, 5},
                                           AheadCase{"OneUnitLargePieces", 1, 4096}, AheadCase{"SomeUnits", 200, 64},
                                           AheadCase{"AMillionUnits", std::size_t{1} << 20, 1000}),
                         [](const ::testing::TestParamInfo<AheadCase>& row) { return std::string(row.param.name); });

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

}  // namespace
}  // namespace isqlw
