#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/charset_posix.h"
#include "platform/text_encoding.h"

namespace platform {
namespace {

struct ToCase {
    const char* name;
    std::string utf8;
    const char* charset;
    std::string bytes;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const ToCase& c, std::ostream* os) { *os << c.name; }

class ToCharsetTest : public ::testing::TestWithParam<ToCase> {};

TEST_P(ToCharsetTest, WritesWhatTheCharsetHoldsAndQuestionMarksTheRest) {
    EXPECT_EQ(ToCharset(GetParam().utf8, GetParam().charset), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Texts, ToCharsetTest,
                         ::testing::Values(ToCase{"Latin1", "caf\xC3\xA9", "ISO-8859-1", "caf\xE9"},
                                           ToCase{"AnsiEuro",
                                                  "\xE2\x82\xAC"
                                                  "5",
                                                  "CP1252",
                                                  "\x80"
                                                  "5"},
                                           ToCase{"AsciiAccent", "caf\xC3\xA9!", "ANSI_X3.4-1968", "caf?!"},
                                           ToCase{"Latin1Cjk", "\xE6\x97\xA5\xE6\x9C\xAC", "ISO-8859-1", "??"},
                                           ToCase{"Latin1Emoji",
                                                  "a\xF0\x9F\x98\x80"
                                                  "b",
                                                  "ISO-8859-1", "a?b"},
                                           ToCase{"Utf8Kept", "caf\xC3\xA9", "UTF-8", "caf\xC3\xA9"},
                                           ToCase{"Utf8Malformed",
                                                  "a\xFF\xC0\xAF"
                                                  "b",
                                                  "UTF-8", "a???b"},
                                           ToCase{"TruncatedAtEnd", "ab\xE2\x82", "UTF-8", "ab??"},
                                           ToCase{"LineEnds", "a\r\nb\tc", "ISO-8859-1", "a\r\nb\tc"},
                                           ToCase{"Nul", std::string("a\0b", 3), "ISO-8859-1", std::string("a\0b", 3)}),
                         [](const ::testing::TestParamInfo<ToCase>& row) { return std::string(row.param.name); });

TEST(FromCharsetTest, ReadsTheCharsetBackAsUtf8) {
    EXPECT_EQ(FromCharset("caf\xE9", "ISO-8859-1"), "caf\xC3\xA9");
    EXPECT_EQ(FromCharset("\x80", "CP1252"), "\xE2\x82\xAC");
    EXPECT_EQ(FromCharset("a\xE9"
                          "b",
                          "ANSI_X3.4-1968"),
              "a?b");
    EXPECT_EQ(FromCharset("a\xFF"
                          "b\xC3",
                          "UTF-8"),
              "a?b?");
}

// Texts longer than one conversion buffer, with replacements across its edge.
TEST(ToCharsetTest, ConvertsLongTextsWhole) {
    std::string utf8;
    std::string latin1;
    for (int i = 0; i < 5000; ++i) {
        utf8 += i % 7 == 0 ? "\xE2\x82\xAC" : "\xC3\xA9";
        latin1 += i % 7 == 0 ? '?' : '\xE9';
    }
    EXPECT_EQ(ToCharset(utf8, "ISO-8859-1"), latin1);
    EXPECT_EQ(FromCharset(std::string(10000, '\xE9'), "ISO-8859-1").size(), 20000u);
}

struct TextCase {
    const char* name;
    const char* bytes;
    const char* charset;
    const char* text;  // nullptr: no text in that charset
};

// Names the case in test output, instead of its bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextFromCharsetTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextFromCharsetTest, GivesTheTextOrNothingNeverAQuestionMark) {
    const std::optional<std::string> text = TextFromCharset(GetParam().bytes, GetParam().charset);
    if (GetParam().text == nullptr) {
        EXPECT_FALSE(text) << *text;
    } else {
        EXPECT_EQ(text, std::optional<std::string>(GetParam().text));
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, TextFromCharsetTest,
                         ::testing::Values(TextCase{"Latin1", "Caf\xE9", "ISO-8859-1", "Caf\xC3\xA9"},
                                           TextCase{"Latin1ByteAsUtf8", "Caf\xE9", "UTF-8", nullptr},
                                           TextCase{"Utf8", "Caf\xC3\xA9", "UTF-8", "Caf\xC3\xA9"},
                                           TextCase{"Ascii", "plain", "UTF-8", "plain"},
                                           TextCase{"Cp1252Euro", "\x80", "CP1252", "\xE2\x82\xAC"},
                                           TextCase{"Cp1252Unassigned", "a\x81", "CP1252", nullptr},
                                           TextCase{"Surrogate", "\xED\xA0\x80", "UTF-8", nullptr},  // a surrogate
                                           TextCase{"Overlong", "\xC0\xAF", "UTF-8", nullptr},       // an overlong "/"
                                           TextCase{"BeyondUnicode", "\xF4\x90\x80\x80", "UTF-8",
                                                    nullptr}));  // beyond U+10FFFF

// The bytes at the end that begin a character and do not finish it: a
// double-byte charset's lead byte, whatever it looks like in UTF-8, and a
// UTF-8 sequence cut short; none after a whole character, or where a byte
// forms no character.
TEST(UnfinishedCharacterBytesTest, CountsTheCharacterBegunAtTheEnd) {
    struct Case {
        std::string bytes;
        const char* charset;
        std::size_t unfinished;
    } cases[] = {{"a\xB0\xA1\xB0", "GBK", 1},  {"a\xB0\xA1", "GBK", 0},     {"\xC4\xE3\xC4", "GBK", 1},
                 {"\xB0\xA1\xFF", "GBK", 0},   {"plain", "GBK", 0},         {"\xE4\xB8", "UTF-8", 2},
                 {"\xE4\xB8\xAD", "UTF-8", 0}, {"Caf\xE9", "ISO-8859-1", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes) + " in " + c.charset);
        EXPECT_EQ(UnfinishedCharacterBytesIn(c.bytes, c.charset), c.unfinished);
    }
}

TEST(CharsetOfLocaleTest, ReadsTheLocalesCharset) {
    EXPECT_EQ(CharsetOfLocale("C.UTF-8"), "UTF-8");
    // A system that names no locale reads its names and paths as UTF-8.
    EXPECT_EQ(CharsetOfLocale("C"), "UTF-8");
    EXPECT_EQ(CharsetOfLocale("POSIX"), "UTF-8");
    EXPECT_EQ(CharsetOfLocale("no_SUCH.locale"), "UTF-8");
}

TEST(CodePageTest, FilesUseTheEnvironmentsCharset) {
    EXPECT_EQ(FileCharset(), CharsetOfLocale(""));
    EXPECT_EQ(ToCodePage("caf\xC3\xA9"), ToCharset("caf\xC3\xA9", FileCharset()));
    EXPECT_EQ(FromCodePage(ToCodePage("plain text")), "plain text");
}

}  // namespace
}  // namespace platform
