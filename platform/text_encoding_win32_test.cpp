#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "platform/code_page_win32.h"
#include "platform/text_encoding.h"

namespace platform {
namespace {

class AnsiCodePageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GetACP(), 1252U) << "the cases are written for Windows-1252"; }
};

TEST_F(AnsiCodePageTest, TextsGoToTheCodePageAndBack) {
    EXPECT_EQ(ToCodePage("caf\xC3\xA9 \xE2\x82\xAC"), "caf\xE9 \x80");
    EXPECT_EQ(FromCodePage("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
    // A character the code page lacks, and a byte that forms none: "?".
    EXPECT_EQ(ToCodePage("a\xF0\x9F\x98\x80"
                         "b\xFF"
                         "c"),
              "a?b?c");
    // No look-alikes: an omega, an a with macron and infinity are not "O",
    // "a" and "8".
    EXPECT_EQ(ToCodePage("\xCE\xA9 \xC4\x81 \xE2\x88\x9E"), "? ? ?");
}

TEST_F(AnsiCodePageTest, ANameIsPassedExactlyOrNotAtAll) {
    EXPECT_EQ(ToCodePageExactly("C:\\Setup\\caf\xC3\xA9.sql"), std::optional<std::string>("C:\\Setup\\caf\xE9.sql"));
    EXPECT_EQ(ToCodePageExactly("\xCE\xA9"), std::nullopt);  // Greek omega
    EXPECT_EQ(ToCodePageExactly("\xC4\x81"), std::nullopt);  // a with macron
    EXPECT_EQ(ToCodePageExactly("a\xFF"), std::nullopt);
}

TEST(WindowsCaseTest, EachCharacterMapsOnItsOwnAndStrayBytesStay) {
    EXPECT_EQ(UpperCase("my db \xC3\xA9\xCF\x89 \xFF!"), "MY DB \xC3\x89\xCE\xA9 \xFF!");
    EXPECT_EQ(LowerCase("MY DB \xC3\x89\xCE\xA9 \xFF!"), "my db \xC3\xA9\xCF\x89 \xFF!");
}

}  // namespace
}  // namespace platform
