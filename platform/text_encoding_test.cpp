#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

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
