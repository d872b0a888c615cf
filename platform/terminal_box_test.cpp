/*
 * Checks the text of terminal message boxes and the reading of typed answers. The box tests
 * compare whole strings, so a change in title, line breaks or prompt makes them fail. Answers are
 * read by one parameterized test, whose rows pair a typed line and a box style with the expected
 * result; an empty optional there means the question is asked again.
 */
#include "platform/terminal_box.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform {
namespace {

TEST(TerminalBoxTest, ShowsTitleStyleTextAndPrompt) {
    EXPECT_EQ(TerminalBox("Line 1\r\n\tTabbed\r\n\r\nEnd", BoxStyle::Warning),
              "\nTalmerin - Warning\nLine 1\n\tTabbed\n\nEnd\n[OK] Press Enter to go on. ");
    EXPECT_EQ(TerminalBox("Failed", BoxStyle::Error), "\nTalmerin - Error\nFailed\n[OK] Press Enter to go on. ");
    EXPECT_EQ(TerminalBox("Delete it?", BoxStyle::Question), "\nTalmerin - Question\nDelete it?\nYes or No? [Y/n] ");
}

// A database name is shown in the drop question: none of its characters may
// steer the terminal.
TEST(TerminalBoxTest, ControlCharactersAreShownNotObeyed) {
    // The literal is split after \x7f and \x9B because a hex escape takes in every hex digit that
    // follows, and "d" and "e" are hex digits. The bytes C2 9B are one control character beyond
    // ASCII, which has no caret form and comes out as a single "?", while the accented letter
    // after it passes unchanged.
    EXPECT_EQ(TerminalBox("a\x1b[2Jb\rc\x7f"
                          "d\x07\n\xC2\x9B"
                          "e\xC3\xA9",
                          BoxStyle::Question),
              "\nTalmerin - Question\na^[[2Jb^Mc^?d^G\n?e\xC3\xA9\nYes or No? [Y/n] ");
}

struct AnswerCase {
    const char* line;
    BoxStyle style;
    std::optional<BoxAnswer> answer;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.line))
        << (c.style == BoxStyle::Question ? " to the question" : " to an OK box");
}

class TerminalAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(TerminalAnswerTest, ReadsTheLineTyped) {
    EXPECT_EQ(TerminalAnswer(GetParam().line, GetParam().style), GetParam().answer) << GetParam().line;
}

// " YES\r" needs blanks and the CR trimmed and case ignored; "yess" and "y n" show that the first
// letter alone does not decide.
INSTANTIATE_TEST_SUITE_P(Lines, TerminalAnswerTest,
                         ::testing::Values(AnswerCase{"", BoxStyle::Question, BoxAnswer::Yes},
                                           AnswerCase{"y", BoxStyle::Question, BoxAnswer::Yes},
                                           AnswerCase{" YES\r", BoxStyle::Question, BoxAnswer::Yes},
                                           AnswerCase{"n", BoxStyle::Question, BoxAnswer::No},
                                           AnswerCase{"\tNo ", BoxStyle::Question, BoxAnswer::No},
                                           AnswerCase{"yess", BoxStyle::Question, std::nullopt},
                                           AnswerCase{"ok", BoxStyle::Question, std::nullopt},
                                           AnswerCase{"y n", BoxStyle::Question, std::nullopt},
                                           AnswerCase{"", BoxStyle::Warning, BoxAnswer::Ok},
                                           AnswerCase{"no", BoxStyle::Error, BoxAnswer::Ok}));

}  // namespace
}  // namespace platform
