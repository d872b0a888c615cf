#include "isqlw/script_batches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace isqlw {
namespace {

using namespace std::string_literals;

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

// The limit holds the batch's own text as it goes to the server: each of
// its lines with one line feed, a CR before the line feed dropped, and
// neither the GO line nor its line end.
struct EdgeCase {
    const char* what;
    std::string script;  // its first batch is at the edge of 10 units
    bool fits;
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.what; }

class BatchLimitEdgeTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(BatchLimitEdgeTest, CountsTheBatchsOwnText) {
    const EdgeCase& c = GetParam();
    for (const std::size_t pieceBytes : {1, 3, 1000}) {
        SCOPED_TRACE(pieceBytes);
        const std::vector<Batch> b = ReadAll(c.script + "select 2\n", pieceBytes, 20);  // 10 units
        ASSERT_EQ(b.size(), 2u);
        EXPECT_EQ(b[0].tooLarge, !c.fits);
        EXPECT_EQ(b[0].text.empty(), !c.fits);
        EXPECT_EQ(b[1].text, "select 2\n") << "the batch after it comes whole";
        EXPECT_FALSE(b[1].tooLarge);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, BatchLimitEdgeTest,
    ::testing::Values(EdgeCase{"exactly_lf", "123456789\nGO\n", true},
                      EdgeCase{"one_over_lf", "1234567890\nGO\n", false},
                      EdgeCase{"exactly_crlf", "123456789\r\nGO\r\n", true},
                      EdgeCase{"one_over_crlf", "1234567890\r\nGO\r\n", false},
                      EdgeCase{"exactly_in_two_lines_crlf", "1234\r\n1234\r\ngo\r\n", true},
                      EdgeCase{"exactly_before_a_go_line_with_blanks", "123456789\n \t GO   \t \r\n", true},
                      EdgeCase{"four_bytes_exactly_at_the_edge", "1234567\xF0\x9F\x98\x80\nGO\n", true},
                      EdgeCase{"four_bytes_one_over", "12345678\xF0\x9F\x98\x80\nGO\n", false},
                      EdgeCase{"cr_inside_a_line_counts", "12345678\r9\nGO\n", false},
                      EdgeCase{"blank_line_over_the_edge", "12345678\n  \nGO\n", false},
                      EdgeCase{"line_that_starts_as_go_over_the_edge", "123456789\ng\nGO\n", false},
                      EdgeCase{"line_that_starts_as_go_then_text", "1234567\ngo x\nGO\n", false}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

// A line that never ends is not held: the reader goes on reading while it
// keeps nothing of it.
TEST(BatchReaderTest, EndlessLineIsNotHeld) {
    std::size_t given = 0;
    BatchReader reader(
        [&given](std::string& text) {
            if (given >= 1000) return;
            text.append(10, 'x');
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

// A NUL byte ends the reading at once, however much follows (a device such
// as /dev/zero never ends).
TEST(BatchReaderTest, NulByteEndsTheReadingAtOnce) {
    std::size_t pieces = 0;
    BatchReader reader(
        [&pieces](std::string& text) {
            ++pieces;
            text.append(10, '\0');
        },
        40);
    Batch batch;
    ASSERT_TRUE(reader.Next(batch));
    EXPECT_EQ(batch.flaw, Flaw::NulByte);
    EXPECT_EQ(batch.text, "");
    EXPECT_FALSE(reader.Next(batch));
    EXPECT_EQ(pieces, 1u);
}

struct FlawCase {
    const char* what;
    std::string script;
    std::vector<Batch> batches;  // text, lines, blank, tooLarge, flaw, flawLine
};

void PrintTo(const FlawCase& c, std::ostream* os) { *os << c.what; }

class BatchFlawTest : public ::testing::TestWithParam<FlawCase> {};

// A batch with bytes that are no text (0xFF stands for them) or a NUL comes
// without its text, its flaw and the line of it told; after a NUL nothing.
TEST_P(BatchFlawTest, TellsTheFlawAndItsLine) {
    const FlawCase& c = GetParam();
    for (const std::size_t pieceBytes : {1, 3, 1000}) {
        SCOPED_TRACE(pieceBytes);
        const std::vector<Batch> batches = ReadAll(c.script, pieceBytes, 1000);
        ASSERT_EQ(batches.size(), c.batches.size());
        for (std::size_t i = 0; i < batches.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(batches[i].text, c.batches[i].text);
            EXPECT_EQ(batches[i].lines, c.batches[i].lines);
            EXPECT_EQ(batches[i].blank, c.batches[i].blank);
            EXPECT_EQ(batches[i].tooLarge, c.batches[i].tooLarge);
            EXPECT_EQ(static_cast<int>(batches[i].flaw), static_cast<int>(c.batches[i].flaw));
            EXPECT_EQ(batches[i].flawLine, c.batches[i].flawLine);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, BatchFlawTest,
    ::testing::Values(
        FlawCase{"nul_first",
                 "\0RAISERROR('must fail',16,1)\nGO\nselect 2\n"s,
                 {Batch{"", 1, false, false, Flaw::NulByte, 1}}},
        FlawCase{"nul_in_mid_script",
                 "select 1\nGO\nselect 2\nx\0y\nGO\nselect 3\n"s,
                 {Batch{"select 1\n", 1, false, false, Flaw::None, 0}, Batch{"", 2, false, false, Flaw::NulByte, 2}}},
        FlawCase{"nul_on_a_blank_line", " \0 \n"s, {Batch{"", 1, false, false, Flaw::NulByte, 1}}},
        FlawCase{"not_text",
                 "select 1\nGO\nselect 4\r\nprint 'caf\xFF'\r\nselect 5\nGO\nselect 3\n",
                 {Batch{"select 1\n", 1, false, false, Flaw::None, 0}, Batch{"", 3, false, false, Flaw::NotText, 2},
                  Batch{"select 3\n", 1, false, false, Flaw::None, 0}}},
        FlawCase{"not_text_in_a_go_line", "GO\xFF\ngo\n", {Batch{"", 1, false, false, Flaw::NotText, 1}, Batch{}}},
        // The first such line is the one named, whatever follows it.
        FlawCase{"not_text_on_several_lines",
                 "select 1\nprint '\xFF'\nselect 2\nprint '\xFF'\n\xFF\nGO\n",
                 {Batch{"", 5, false, false, Flaw::NotText, 2}, Batch{}}},
        FlawCase{"not_text_then_nul", "a\n\xFF\n\0\nGO\nb\n"s, {Batch{"", 3, false, false, Flaw::NulByte, 3}}}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

}  // namespace
}  // namespace isqlw
