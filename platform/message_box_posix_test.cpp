/*
 * Runs the terminal boxes on two pipes in place of a terminal, with the answers typed before the
 * box is shown. That order works because Show discards waiting input only when it comes from a
 * terminal. Ends closed early are set to -1, so that TearDown does not close them twice.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/terminal_message_boxes.h"

namespace platform {
namespace {

// The person's keystrokes in a pipe, the box written to another.
class TerminalMessageBoxesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe(input_), 0);
        ASSERT_EQ(pipe(output_), 0);
    }
    void TearDown() override {
        for (int fd : {input_[0], input_[1], output_[0], output_[1]}) {
            if (fd >= 0) close(fd);
        }
    }

    // With thenEnd the write end is closed, so a reader gets end of input after the keys instead
    // of waiting for more.
    void Type(const std::string& keys, bool thenEnd) {
        ASSERT_EQ(write(input_[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        if (thenEnd) {
            close(input_[1]);
            input_[1] = -1;
        }
    }
    BoxAnswer Show(const std::string& text, BoxStyle style) {
        return TerminalMessageBoxes(input_[0], output_[1]).Show(text, style);
    }
    // Closes the write end first, or the loop would never see the end; no box can be shown after
    // it.
    std::string Screen() {
        close(output_[1]);
        output_[1] = -1;
        std::string screen;
        char buffer[4096];
        for (ssize_t n; (n = read(output_[0], buffer, sizeof buffer)) > 0;)
            screen.append(buffer, static_cast<std::size_t>(n));
        return screen;
    }
    std::string RestOfInput() {
        std::string rest;
        char c;
        while (read(input_[0], &c, 1) == 1) rest += c;
        return rest;
    }

    int input_[2] = {-1, -1};
    int output_[2] = {-1, -1};
};

TEST_F(TerminalMessageBoxesTest, AQuestionAsksAgainUntilYesOrNo) {
    // "maybe" is refused and brings the prompt again; the capital N is then taken.
    Type("maybe\nN\n", true);
    EXPECT_EQ(Show("Drop it?", BoxStyle::Question), BoxAnswer::No);
    EXPECT_EQ(Screen(), "\nTalmerin - Question\nDrop it?\nYes or No? [Y/n] Please answer Yes or No. Yes or No? [Y/n] ");
}

TEST_F(TerminalMessageBoxesTest, AnEmptyLineIsTheDefaultYes) {
    Type("\n", true);
    EXPECT_EQ(Show("Drop it?", BoxStyle::Question), BoxAnswer::Yes);
}

TEST_F(TerminalMessageBoxesTest, EndOfInputIsNoForAQuestion) {
    // With no newline the text still counts as a line; it is refused, and the next read finds the
    // end.
    Type("maybe", true);  // not an answer, and then nothing more
    EXPECT_EQ(Show("Drop it?", BoxStyle::Question), BoxAnswer::No);
}

TEST_F(TerminalMessageBoxesTest, EndOfInputDismissesAnOkBox) {
    Type("", true);
    EXPECT_EQ(Show("Usage", BoxStyle::Warning), BoxAnswer::Ok);
    // The last newline is written by Show when the input ends without an answer.
    EXPECT_EQ(Screen(), "\nTalmerin - Warning\nUsage\n[OK] Press Enter to go on. \n");
}

// Each box takes its own line and nothing after it.
TEST_F(TerminalMessageBoxesTest, EachBoxReadsOneLine) {
    Type("whatever\ny\nleft over", true);
    EXPECT_EQ(Show("Failed", BoxStyle::Error), BoxAnswer::Ok);
    EXPECT_EQ(Show("Drop it?", BoxStyle::Question), BoxAnswer::Yes);
    EXPECT_EQ(RestOfInput(), "left over");
}

// Nobody reads the box any more: the process goes on, and takes the answer.
TEST_F(TerminalMessageBoxesTest, AClosedOutputDoesNotEndTheProcess) {
    // With no read end left, a write to the pipe raises SIGPIPE, which by default kills the
    // process.
    close(output_[0]);
    output_[0] = -1;
    Type("n\n", true);
    EXPECT_EQ(Show("Drop it?", BoxStyle::Question), BoxAnswer::No);
}

}  // namespace
}  // namespace platform
