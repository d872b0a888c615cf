#include "script/quote_blocks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace modTalmerin {
namespace {

// Comma-separated rows as the tool writes them: fields quoted or not, blanks
// before them, commas and line ends inside quotes; now and then a stray
// quote, an "M" or a byte past ASCII, which the block path leaves to the
// byte-by-byte reading.
std::string RandomOutput(std::mt19937& random, std::size_t size) {
    static const std::string kLetters = "ab1 .";
    static const std::string kQuoted = "ab ,\r\n";
    static const std::string kDelimiters[] = {",", ",", "\r\n", "\n", "\r"};
    std::string text;
    while (text.size() < size) {
        text.append(random() % 3, ' ');
        const bool quoted = random() % 2 == 0;
        if (quoted) text += '"';
        for (unsigned n = random() % 12; n > 0; --n) {
            const unsigned roll = random() % 400;
            if (roll == 0) {
                text += 'M';
            } else if (roll == 1) {
                text += '\xC3';
            } else if (roll == 2) {
                text += '"';
            } else {
                const std::string& from = quoted ? kQuoted : kLetters;
                text += from[random() % from.size()];
            }
        }
        if (quoted) text += '"';
        text += kDelimiters[random() % 5];
    }
    return text;
}

struct Instructions {
    const char* name;
    BlockInstructions set;
};

void PrintTo(const Instructions& c, std::ostream* os) { *os << c.name; }

class QuoteBlocksTest : public testing::TestWithParam<Instructions> {};

// Every set of instructions follows the quoting exactly as the plain loop
// does: the same stop and the same quoting there.
TEST_P(QuoteBlocksTest, FollowsTheQuotingAsThePlainLoopDoes) {
    if (!CanRun(GetParam().set)) GTEST_SKIP() << "this machine lacks these instructions";
    std::mt19937 random(20261222);
    std::size_t blocksFollowed = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string text = RandomOutput(random, 64 + random() % 900);
        const std::size_t from = random() % 64;
        const std::size_t checked = random() % (text.size() + 1);
        const Quoting start{random() % 2 == 0, random() % 2 == 0};
        Quoting plain = start;
        Quoting tested = start;
        const std::size_t plainStop =
            FollowQuotingWith(BlockInstructions::Plain, text.data(), from, text.size(), checked, plain);
        const std::size_t testedStop =
            FollowQuotingWith(GetParam().set, text.data(), from, text.size(), checked, tested);
        ASSERT_EQ(testedStop, plainStop) << "round " << round;
        ASSERT_EQ(tested.quoted, plain.quoted) << "round " << round;
        ASSERT_EQ(tested.opens, plain.opens) << "round " << round;
        blocksFollowed += (plainStop - from) / 64;
    }
    // The outputs must take the block path, or the comparison proves nothing.
    EXPECT_GT(blocksFollowed, 20000U) << blocksFollowed;
}

INSTANTIATE_TEST_SUITE_P(Instructions, QuoteBlocksTest,
                         testing::Values(Instructions{"Sse2", BlockInstructions::Sse2},
                                         Instructions{"Avx2", BlockInstructions::Avx2}),
                         [](const testing::TestParamInfo<Instructions>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace modTalmerin
