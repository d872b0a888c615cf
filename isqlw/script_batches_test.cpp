#include "isqlw/script_batches.h"

#include <gtest/gtest.h>

namespace isqlw {
namespace {

struct SplitCase {
    const char* what;
    std::string script;
    std::vector<std::string> texts;  // one per batch
    std::vector<int> lines;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.what; }

class SplitBatchesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitBatchesTest, CutsAtGoLines) {
    const SplitCase& c = GetParam();
    const std::vector<Batch> batches = SplitBatches(c.script);
    ASSERT_EQ(batches.size(), c.texts.size());
    for (std::size_t i = 0; i < batches.size(); ++i) {
        EXPECT_EQ(batches[i].text, c.texts[i]) << i;
        EXPECT_EQ(batches[i].lines, c.lines[i]) << i;
        EXPECT_EQ(batches[i].blank, c.texts[i].find_first_not_of(" \t\n") == std::string::npos) << i;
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

}  // namespace
}  // namespace isqlw
