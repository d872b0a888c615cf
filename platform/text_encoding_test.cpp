#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// One byte past ASCII, at any place of a text of any length up to past two
// blocks of 64, from any start, is found; none, none is.
TEST(IsAsciiTest, FindsAByteBeyondAsciiAnywhere) {
    const std::string plain(160, 'a');
    for (std::size_t start = 0; start < 16; ++start) {
        for (std::size_t length = 0; start + length <= plain.size(); ++length) {
            ASSERT_TRUE(IsAscii(plain.data() + start, length)) << start << " " << length;
            for (std::size_t at = 0; at < length; ++at) {
                std::string text = plain;
                text[start + at] = '\x80';
                ASSERT_FALSE(IsAscii(text.data() + start, length)) << start << " " << length << " " << at;
                text[start + at] = 'a';
            }
        }
    }
}

struct CountCase {
    const char* name;
    std::string text;
    std::size_t characters;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class CharacterCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(CharacterCountTest, CountsCharactersNotBytes) {
    EXPECT_EQ(CharacterCount(GetParam().text), GetParam().characters);
}

// A byte that forms no character counts as one.
INSTANTIATE_TEST_SUITE_P(Texts, CharacterCountTest,
                         ::testing::Values(CountCase{"Empty", "", 0}, CountCase{"Ascii", "Talmerin", 8},
                                           CountCase{"TwoByte", "caf\xC3\xA9", 4},
                                           CountCase{"ThreeByte",
                                                     "\xE2\x82\xAC"
                                                     "5",
                                                     2},
                                           CountCase{"FourByte", "\xF0\x9F\x98\x80", 1},
                                           CountCase{"StrayContinuation",
                                                     "a\x80"
                                                     "b",
                                                     3},
                                           CountCase{"Overlong", "\xC0\xAF", 2},
                                           CountCase{"Surrogate", "\xED\xA0\x80", 3},
                                           CountCase{"Truncated", "\xE2\x82", 2},
                                           CountCase{"BeyondUnicode", "\xF4\x90\x80\x80", 4},
                                           CountCase{"NulInside", std::string("a\0b", 3), 3}),
                         [](const ::testing::TestParamInfo<CountCase>& row) { return std::string(row.param.name); });

struct CaseCase {
    const char* name;
    const char* text;
    const char* upper;
    const char* lower;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const CaseCase& c, std::ostream* os) { *os << c.name; }

class CaseMappingTest : public ::testing::TestWithParam<CaseCase> {};

TEST_P(CaseMappingTest, MapsEachCharacterByUnicode) {
    EXPECT_EQ(UpperCase(GetParam().text), GetParam().upper);
    EXPECT_EQ(LowerCase(GetParam().text), GetParam().lower);
}

INSTANTIATE_TEST_SUITE_P(Texts, CaseMappingTest,
                         ::testing::Values(CaseCase{"Ascii", "MyDb_1", "MYDB_1", "mydb_1"},
                                           CaseCase{"Latin", "Caf\xC3\xA9", "CAF\xC3\x89", "caf\xC3\xA9"},
                                           CaseCase{"Greek", "\xCE\xB1\xCE\x92", "\xCE\x91\xCE\x92",
                                                    "\xCE\xB1\xCE\xB2"},  // Greek alpha, beta
                                           CaseCase{"SharpS",
                                                    "stra\xC3\x9F"
                                                    "e",
                                                    "STRA\xC3\x9F"
                                                    "E",
                                                    "stra\xC3\x9F"
                                                    "e"},  // one character each
                                           CaseCase{"InvalidByte",
                                                    "a\xFF"
                                                    "b",
                                                    "A\xFF"
                                                    "B",
                                                    "a\xFF"
                                                    "b"},  // kept as it is
                                           CaseCase{"Empty", "", "", ""}));

}  // namespace
}  // namespace platform
