#include "isqlw/script_batches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "isqlw/script_batches_cases.h"
#include "isqlw/script_batches_reference.h"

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
            EXPECT_EQ(batches[i].blank, c.texts[i].find_first_not_of(" \t\r\n") == std::string::npos) << i;
            EXPECT_FALSE(batches[i].tooLarge) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, SplitBatchesTest,
    ::testing::Values(
        SplitCase{"empty", "", {""}, {0}}, SplitCase{"no_go", "select 1\nselect 2", {"select 1\nselect 2"}, {2}},
        SplitCase{"go_at_end", "select 1\nGO\n", {"select 1\n", ""}, {1, 0}},
        SplitCase{"case_and_blanks", "a\n  go \t\nb\r\nGo\r\nc\n\tgO", {"a\n", "b\r\n", "c\n", ""}, {1, 1, 1, 0}},
        SplitCase{"crlf_kept", "a\r\nb\r\nGO\r\n", {"a\r\nb\r\n", ""}, {2, 0}},
        SplitCase{"go_inside_a_line_is_text",
                  "print 'go'\ngo2\nGOTO x\nlabel: go\n",
                  {"print 'go'\ngo2\nGOTO x\nlabel: go\n"},
                  {4}},
        SplitCase{"blank_batches", "GO\n\n  \nGO\nx", {"", "\n  \n", "x"}, {0, 2, 1}}),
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
        EXPECT_EQ(b[5].text, "last");
        EXPECT_FALSE(b[5].tooLarge);
    }
}

// The limit holds the batch's own text as it goes to the server: each of
// its lines with its own line end, and neither the GO line nor its line end.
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
                      EdgeCase{"exactly_crlf", "12345678\r\nGO\r\n", true},
                      EdgeCase{"one_over_crlf", "123456789\r\nGO\r\n", false},
                      EdgeCase{"exactly_in_two_lines_crlf", "123\r\n123\r\ngo\r\n", true},
                      EdgeCase{"exactly_before_a_go_line_with_blanks", "123456789\n \t GO   \t \r\n", true},
                      EdgeCase{"four_bytes_exactly_at_the_edge", "1234567\xF0\x9F\x98\x80\nGO\n", true},
                      EdgeCase{"four_bytes_one_over", "12345678\xF0\x9F\x98\x80\nGO\n", false},
                      EdgeCase{"cr_inside_a_line_counts", "12345678\r9\nGO\n", false},
                      EdgeCase{"blank_line_over_the_edge", "12345678\n  \nGO\n", false},
                      EdgeCase{"line_that_starts_as_go_over_the_edge", "123456789\ng\nGO\n", false},
                      EdgeCase{"line_that_starts_as_go_then_text", "1234567\ngox\nGO\n", false},
                      EdgeCase{"go_line_with_a_count_over_the_edge", "123456789\nGO 12 -- more\n", true}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

// A last line without its line end goes without one, and counts so.
TEST(BatchReaderTest, LastLineWithoutItsEndCountsWithoutOne) {
    for (const std::size_t pieceBytes : {1, 1000}) {
        const std::vector<Batch> fits = ReadAll("1234567890", pieceBytes, 20);  // 10 units
        ASSERT_EQ(fits.size(), 1u);
        EXPECT_EQ(fits[0].text, "1234567890");
        EXPECT_FALSE(fits[0].tooLarge);
        const std::vector<Batch> over = ReadAll("12345678\r\n9", pieceBytes, 20);
        ASSERT_EQ(over.size(), 1u);
        EXPECT_TRUE(over[0].tooLarge);
    }
}

// What the server is to receive from a script: each batch that is sent, as
// often as its GO line says, and the GO lines whose count is refused, named
// by their line of the script.
struct Received {
    std::vector<std::string> sent;
    std::vector<int> refused;
};

Received ReceivedFrom(const std::vector<Batch>& batches) {
    Received r;
    int firstLine = 1;
    for (const Batch& batch : batches) {
        if (batch.flaw == Flaw::BadCount) {
            r.refused.push_back(firstLine + batch.flawLine - 1);
        } else if (!batch.blank) {
            r.sent.insert(r.sent.end(), static_cast<std::size_t>(batch.count), batch.text);
        }
        firstLine += batch.lines + 1;
    }
    return r;
}

class BatchCaseTest : public ::testing::TestWithParam<BatchCase> {};

// Cut into two pieces at every byte, and into pieces of one byte: the state
// of a comment, a literal or a name, and a GO line begun, carry across.
TEST_P(BatchCaseTest, SendsEachBatchAsTheScriptHoldsIt) {
    const BatchCase& c = GetParam();
    for (std::size_t cut = 0; cut <= c.script.size() + 1; ++cut) {
        SCOPED_TRACE(cut);
        std::vector<std::string> pieces;
        if (cut <= c.script.size()) {
            pieces = {c.script.substr(0, cut), c.script.substr(cut)};
        } else {
            for (const char byte : c.script) pieces.emplace_back(1, byte);
        }
        pieces.erase(std::remove(pieces.begin(), pieces.end(), ""), pieces.end());
        std::size_t next = 0;
        BatchReader reader(
            [&](std::string& text) {
                if (next < pieces.size()) text += pieces[next++];
            },
            1000);
        std::vector<Batch> batches;
        for (Batch batch; reader.Next(batch);) batches.push_back(batch);
        const Received r = ReceivedFrom(batches);
        EXPECT_EQ(r.sent, c.sent);
        EXPECT_EQ(r.refused, c.refused);
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, BatchCaseTest, ::testing::ValuesIn(BatchCases()),
                         [](const auto& param_info) { return std::string(param_info.param.what); });

// The count as a whole number of any spelling up to 2147483647; above, a
// refusal however long the number.
TEST(BatchReaderTest, GoCountsUpToTheLargest) {
    struct Case {
        std::string goLine;
        long count;  // 0: refused
    } cases[] = {{"GO 2147483647", 2147483647},  {"GO 007", 7}, {"GO 2147483648", 0},
                 {"GO 99999999999999999999", 0}, {"GO 00", 0},  {"\tgO\t12\t--x", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.goLine);
        const std::vector<Batch> b = ReadAll("print 1\n" + c.goLine + "\n", 3);
        ASSERT_EQ(b.size(), 2u);
        EXPECT_EQ(b[0].flaw == Flaw::BadCount, c.count == 0);
        if (c.count != 0) {
            EXPECT_EQ(b[0].count, c.count);
        }
    }
}

// `script` cut into pieces of whole characters, each of `length()` bytes or
// a little longer.
template <typename Length>
std::vector<std::string> WholePieces(const std::string& script, Length length) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < script.size();) {
        std::size_t count = std::min<std::size_t>(length(), script.size() - at);
        while (at + count < script.size() && (static_cast<unsigned char>(script[at + count]) & 0xC0) == 0x80) {
            ++count;
        }
        pieces.push_back(script.substr(at, count));
        at += count;
    }
    return pieces;
}

// The reader's batches over `script` in these pieces are those of the
// simple reading of the rule.
void ExpectAsTheReference(const std::string& script, const std::vector<std::string>& pieces) {
    std::size_t next = 0;
    BatchReader reader(
        [&](std::string& text) {
            if (next < pieces.size()) text += pieces[next++];
        },
        std::size_t{1} << 20);
    std::vector<Batch> read;
    for (Batch batch; reader.Next(batch);) read.push_back(batch);
    const std::vector<Batch> expected = reference::ReadBatches(script);
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE("batch " + std::to_string(i));
        ASSERT_EQ(read[i].text, expected[i].text);
        ASSERT_EQ(read[i].lines, expected[i].lines);
        ASSERT_EQ(read[i].blank, expected[i].blank);
        ASSERT_EQ(read[i].count, expected[i].count);
        ASSERT_EQ(static_cast<int>(read[i].flaw), static_cast<int>(expected[i].flaw));
        ASSERT_EQ(read[i].flawLine, expected[i].flawLine);
    }
}

// Over generated scripts made of the marks that matter, cut into random
// pieces, the reader gives what the simple reading of the rule gives.
TEST(BatchReaderTest, AgreesWithASimpleReadingOfTheRule) {
    static const char* const kParts[] = {"GO",   "go", "Go 3", "GO 0", "gO x", "GO -- c", " ",         "\t", "\n",
                                         "\n",   "\n", "\r\n", "\r",   "/*",   "*/",      "/",         "*",  "-",
                                         "--",   "'",  "''",   "\"",   "[",    "]",       "]]",        "N'", "x",
                                         "GOTO", "12", "é",    "\xFF", "-1",   "GO\t",    "2147483648"};
    std::mt19937 random(25);
    for (int round = 0; round < 20000; ++round) {
        std::string script;
        const int parts = static_cast<int>(random() % 24);
        for (int i = 0; i < parts; ++i) script += kParts[random() % std::size(kParts)];
        if (random() % 50 == 0) script.insert(random() % (script.size() + 1), 1, '\0');
        SCOPED_TRACE(::testing::PrintToString(script));
        ExpectAsTheReference(script, WholePieces(script, [&random] { return 1 + random() % 6; }));
    }
}

// Long runs that the reader passes over whole (blanks at a line's start,
// text between marks, comments, literals), ending at every place around the
// edges of 8 and 16 bytes and of pieces, next to the marks that end them.
TEST(BatchReaderTest, AgreesWithASimpleReadingOverLongRuns) {
    std::vector<std::string> parts = {"GO",
                                      "go 2",
                                      "GO -- c",
                                      "\t",
                                      "\n",
                                      "\n",
                                      "\r\n",
                                      "\r",
                                      "/*",
                                      "*/",
                                      "*",
                                      "/",
                                      "-",
                                      "--",
                                      "'",
                                      "''",
                                      "\"",
                                      "[",
                                      "]",
                                      "]]",
                                      "x",
                                      "\xC3\xA9",
                                      "\xF0\x9F\x98\x80",
                                      "\xFF"};
    for (const std::size_t length : {7, 8, 9, 15, 16, 17, 31, 32, 33, 64}) {
        parts.emplace_back(length, ' ');
        parts.emplace_back(length, 'x');
    }
    std::mt19937 random(31);
    for (int round = 0; round < 5000; ++round) {
        std::string script;
        const int count = static_cast<int>(random() % 30);
        for (int i = 0; i < count; ++i) script += parts[random() % parts.size()];
        SCOPED_TRACE(::testing::PrintToString(script));
        ExpectAsTheReference(script, WholePieces(script, [&random] { return 1 + random() % 40; }));
    }
}

// What ends a run exactly at the end of a piece of 64 KB, a byte before or
// after it: a blank run before GO, a comment's "*/" cut in two, a quote, a
// CR before its LF, a character of two or four bytes.
TEST(BatchReaderTest, RunsEndingAtTheEdgeOfAPieceOf64KB) {
    constexpr std::size_t kPiece = std::size_t{64} * 1024;
    struct Edge {
        const char* what;
        std::string before;  // ends with the run
        std::string after;   // what ends it, at the edge
    } edges[] = {
        {"go_after_blanks", "select 1\n", "GO\nselect 2\n"},
        {"comment_end", "/* x", "*/\nGO\nselect 2\n"},
        {"comment_end_star_before", "/* x*", "/\nGO\nselect 2\n"},
        {"quote", "select x", "'\nGO\n'\nGO\nselect 2"},
        {"bracket", "select x", "]\nGO\n]\nGO\nselect 2"},
        {"cr_before_lf", "select 1\n", "\r\nGO\r\nselect 2\r\n"},
        {"two_bytes", "select 1\n", "\xC3\xA9\nGO\nselect 2\n"},
        {"four_bytes", "select '", "\xF0\x9F\x98\x80'\nGO\nselect 2\n"},
    };
    for (const Edge& e : edges) {
        for (const char fill : {' ', 'x'}) {
            for (std::size_t end = kPiece - 2; end <= kPiece + 2; ++end) {
                SCOPED_TRACE(std::string(e.what) + " fill '" + fill + "' ending at " + std::to_string(end));
                const std::string script = e.before + std::string(end - e.before.size(), fill) + e.after;
                ExpectAsTheReference(script, WholePieces(script, [] { return kPiece; }));
            }
        }
    }
}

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
