#include "isqlw/script_batches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace isqlw {
namespace {

// Hands out the script `pieceBytes` at a time.
std::function<void(std::string&)> PiecesOf(const std::string& script, std::size_t pieceBytes) {
    auto at = std::make_shared<std::size_t>(0);
    return [script, pieceBytes, at](std::string& text) {
        const std::size_t count = std::min(pieceBytes, script.size() - *at);
        text.append(script, *at, count);
        *at += count;
    };
}

std::vector<Batch> ReadAll(const std::string& script, std::size_t pieceBytes, std::size_t largest = 1u << 20) {
    BatchReader reader(PiecesOf(script, pieceBytes), largest);
    std::vector<Batch> batches;
    Batch batch;
    while (reader.Next(batch)) batches.push_back(batch);
    return batches;
}

struct SplitCase {
    const char* what;
    std::string script;
    std::vector<std::string> texts;  // one per batch
    std::vector<int> lines;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.what; }

class SplitBatchesTest : public ::testing::TestWithParam<SplitCase> {};

// However the script is cut into pieces, the batches are the same.
TEST_P(SplitBatchesTest, CutsAtGoLines) {
    const SplitCase& c = GetParam();
    for (const std::size_t pieceBytes : {1, 2, 3, 1000}) {
        SCOPED_TRACE(pieceBytes);
        const std::vector<Batch> batches = ReadAll(c.script, pieceBytes);
        ASSERT_EQ(batches.size(), c.texts.size());
        for (std::size_t i = 0; i < batches.size(); ++i) {
            EXPECT_EQ(batches[i].text, c.texts[i]) << i;
            EXPECT_EQ(batches[i].lines, c.lines[i]) << i;
            EXPECT_EQ(batches[i].blank, c.texts[i].find_first_not_of(" \t\n") == std::string::npos) << i;
            EXPECT_FALSE(batches[i].tooLarge) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, SplitBatchesTest,
    ::testing::Values(SplitCase{"empty", "", {""}, {0}},
                      SplitCase{"no_go", "select 1\nselect 2", {"select 1\nselect 2\n"}, {2}},
                      SplitCase{"go_at_end", "select 1\nGO\n", {"select 1\n", ""}, {1, 0}},
                      SplitCase{
                          "case_and_blanks", "a\n  go \t\nb\r\nGo\r\nc\n\tgO", {"a\n", "b\n", "c\n", ""}, {1, 1, 1, 0}},
                      SplitCase{"crlf_kept_out", "a\r\nb\r\nGO\r\n", {"a\nb\n", ""}, {2, 0}},
                      SplitCase{"go_inside_a_line_is_text",
                                "print 'go'\ngo 2\nGOTO x\nlabel: go\n",
                                {"print 'go'\ngo 2\nGOTO x\nlabel: go\n"},
                                {4}},
                      SplitCase{"blank_batches", "GO\n\n  \nGO\nx", {"", "\n  \n", "x\n"}, {0, 2, 1}}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

// A batch over the limit (in UTF-16: "é" counts one unit, "😀" two) loses its
// text but keeps its lines; the batches around it come whole.
TEST(BatchReaderTest, BatchOverTheLimitComesWithoutItsText) {
    const std::string script =
        "fits\nGO\n"
        "é\n😀\nGO\n"         // 5 units with the line ends
        "123\n123456\ngo\n"  // 11 units
        "go\n"
        "0123456789abcdef0123\n"  // one long line
        "go  \r\n"
        "last";
    for (const std::size_t pieceBytes : {1, 4, 1000}) {
        SCOPED_TRACE(pieceBytes);
        const std::vector<Batch> b = ReadAll(script, pieceBytes, 20);  // 10 units
        ASSERT_EQ(b.size(), 6u);
        EXPECT_EQ(b[0].text, "fits\n");
        EXPECT_FALSE(b[0].tooLarge);
        EXPECT_EQ(b[1].text, "é\n😀\n") << "5 units fit";
        EXPECT_FALSE(b[1].tooLarge);
        EXPECT_TRUE(b[2].tooLarge);
        EXPECT_EQ(b[2].text, "");
        EXPECT_EQ(b[2].lines, 2);
        EXPECT_FALSE(b[3].tooLarge);
        EXPECT_TRUE(b[3].blank);
        EXPECT_TRUE(b[4].tooLarge);
        EXPECT_EQ(b[4].lines, 1);
        EXPECT_EQ(b[5].text, "last\n");
        EXPECT_FALSE(b[5].tooLarge);
    }
}

// A line that never ends (a device such as /dev/zero) is not held: the
// reader goes on reading while it keeps nothing of it.
TEST(BatchReaderTest, EndlessLineIsNotHeld) {
    std::size_t given = 0;
    BatchReader reader(
        [&given](std::string& text) {
            if (given >= 1000) return;
            text.append(10, '\0');
            given += 10;
        },
        40);
    Batch batch;
    ASSERT_TRUE(reader.Next(batch));
    EXPECT_TRUE(batch.tooLarge);
    EXPECT_LT(batch.text.capacity(), 40u);
    EXPECT_EQ(batch.lines, 1);
    EXPECT_FALSE(reader.Next(batch));
}

}  // namespace
}  // namespace isqlw
