#include "platform/logged_message_boxes.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(LoggedMessageBoxes, EachBoxIsWrittenAndAnsweredAtOnce) {
    std::string written;
    const auto write = [&](const std::string& text) { written += text; };
    LoggedMessageBoxes no(BoxAnswer::No, write);
    LoggedMessageBoxes yes(BoxAnswer::Yes, write);

    EXPECT_EQ(no.Show("Drop it?", BoxStyle::Question), BoxAnswer::No);
    EXPECT_EQ(yes.Show("Drop it?", BoxStyle::Question), BoxAnswer::Yes);
    EXPECT_EQ(yes.Show("Failed:\r\n\x1b[2Jgone", BoxStyle::Error), BoxAnswer::Ok);
    EXPECT_EQ(no.Show("Usage", BoxStyle::Warning), BoxAnswer::Ok);

    EXPECT_EQ(written,
              "\nTalmerin - Question\nDrop it?\nAnswered: No\n"
              "\nTalmerin - Question\nDrop it?\nAnswered: Yes\n"
              "\nTalmerin - Error\nFailed:\n^[[2Jgone\n"
              "\nTalmerin - Warning\nUsage\n");
}

}  // namespace
}  // namespace platform
