#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace platform {
namespace {

struct Utf8Case {
    const char* name;
    std::string text;
    bool wellFormed;
};

std::string CaseName(const ::testing::TestParamInfo<Utf8Case>& info) { return info.param.name; }
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class IsWellFormedUtf8Test : public ::testing::TestWithParam<Utf8Case> {};

// A faulty byte is found wherever it stands: inside, before and after the
// runs of ASCII that are passed over whole, by words and by blocks of 64.
TEST_P(IsWellFormedUtf8Test, AgreesWithTheDecoder) {
    const Utf8Case& c = GetParam();
    for (const std::string& around : {std::string(), std::string("abcdefg"), std::string(17, 'x'), std::string(63, 'x'),
                                      std::string(64, 'x'), std::string(65, 'x'), std::string(130, 'x')}) {
        const std::string text = around + c.text + around;
        EXPECT_EQ(IsWellFormedUtf8(text), c.wellFormed) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, IsWellFormedUtf8Test,
    ::testing::Values(Utf8Case{"Empty", "", true}, Utf8Case{"Ascii", "plain ascii text", true},
                      Utf8Case{"TwoAndThreeBytes", "caf\xC3\xA9 \xE4\xB8\xAD", true},
                      Utf8Case{"FourBytes", "\xF0\x9F\x98\x80", true},  // U+1F600
                      Utf8Case{"Highest", "\xF4\x8F\xBF\xBF", true},    // U+10FFFF
                      Utf8Case{"NoLeadByte", "\xFF", false}, Utf8Case{"StrayContinuation", "\x80", false},
                      Utf8Case{"Overlong", "\xC0\xAF", false}, Utf8Case{"Surrogate", "\xED\xA0\x80", false},
                      Utf8Case{"BeyondHighest", "\xF4\x90\x80\x80", false}, Utf8Case{"CutShort", "\xF0\x9F\x98", false},
                      Utf8Case{"CutByAscii",
                               "\xE4\xB8"
                               "a",
                               false}),
    CaseName);

// One character at each edge of the forms: what the decoder reads and how
// far it moves.
struct DecodeCase {
    const char* name;
    std::string bytes;
    char32_t character;  // kNotACharacter: malformed, passed by one byte
};

std::string DecodeCaseName(const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; }
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeCharacterTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeCharacterTest, ReadsTheEdgesOfEachForm) {
    const DecodeCase& c = GetParam();
    const std::string text = c.bytes + "z";
    std::size_t pos = 0;
    EXPECT_EQ(DecodeCharacter(text, pos), c.character);
    EXPECT_EQ(pos, c.character == kNotACharacter ? 1 : c.bytes.size());
    EXPECT_EQ(IsWellFormedUtf8(c.bytes), c.character != kNotACharacter);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, DecodeCharacterTest,
    ::testing::Values(DecodeCase{"Highest1Byte", "\x7F", 0x7F}, DecodeCase{"Lowest2Bytes", "\xC2\x80", 0x80},
                      DecodeCase{"Highest2Bytes", "\xDF\xBF", 0x7FF}, DecodeCase{"Lowest3Bytes", "\xE0\xA0\x80", 0x800},
                      DecodeCase{"BelowSurrogates", "\xED\x9F\xBF", 0xD7FF},
                      DecodeCase{"FirstSurrogate", "\xED\xA0\x80", kNotACharacter},
                      DecodeCase{"LastSurrogate", "\xED\xBF\xBF", kNotACharacter},
                      DecodeCase{"AboveSurrogates", "\xEE\x80\x80", 0xE000},
                      DecodeCase{"Highest3Bytes", "\xEF\xBF\xBF", 0xFFFF},
                      DecodeCase{"Lowest4Bytes", "\xF0\x90\x80\x80", 0x10000},
                      DecodeCase{"Highest4Bytes", "\xF4\x8F\xBF\xBF", 0x10FFFF},
                      DecodeCase{"BeyondHighest", "\xF4\x90\x80\x80", kNotACharacter},
                      DecodeCase{"Overlong2Bytes", "\xC1\xBF", kNotACharacter},
                      DecodeCase{"Overlong2BytesOfNul", "\xC0\x80", kNotACharacter},
                      DecodeCase{"Overlong3Bytes", "\xE0\x9F\xBF", kNotACharacter},
                      DecodeCase{"Overlong4Bytes", "\xF0\x8F\xBF\xBF", kNotACharacter},
                      DecodeCase{"LeadF5", "\xF5\x80\x80\x80", kNotACharacter},
                      DecodeCase{"LeadF7", "\xF7\xBF\xBF\xBF", kNotACharacter},
                      DecodeCase{"LeadF8", "\xF8\x88\x80\x80\x80", kNotACharacter},
                      DecodeCase{"LeadFC", "\xFC\x84\x80\x80\x80\x80", kNotACharacter},
                      DecodeCase{"LeadFE", "\xFE", kNotACharacter}, DecodeCase{"LeadFF", "\xFF", kNotACharacter},
                      DecodeCase{"StrayContinuation", "\xBF", kNotACharacter},
                      DecodeCase{"ContinuationMissing", "\xE4\xB8", kNotACharacter}),
    DecodeCaseName);

// The encoder at the edges of its forms, read back by the decoder.
struct EncodeCase {
    const char* name;
    char32_t character;
    std::string bytes;
};

std::string EncodeCaseName(const ::testing::TestParamInfo<EncodeCase>& info) { return info.param.name; }
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class AppendCharacterTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(AppendCharacterTest, WritesTheShortestForm) {
    const EncodeCase& c = GetParam();
    std::string text = "a";
    AppendCharacter(text, c.character);
    EXPECT_EQ(text, "a" + c.bytes);
    std::size_t pos = 1;
    EXPECT_EQ(DecodeCharacter(text, pos), c.character);
    EXPECT_EQ(pos, text.size());
}

INSTANTIATE_TEST_SUITE_P(Edges, AppendCharacterTest,
                         ::testing::Values(EncodeCase{"Nul", 0, std::string(1, '\0')},
                                           EncodeCase{"Highest1Byte", 0x7F, "\x7F"},
                                           EncodeCase{"Lowest2Bytes", 0x80, "\xC2\x80"},
                                           EncodeCase{"Highest2Bytes", 0x7FF, "\xDF\xBF"},
                                           EncodeCase{"Lowest3Bytes", 0x800, "\xE0\xA0\x80"},
                                           EncodeCase{"Highest3Bytes", 0xFFFF, "\xEF\xBF\xBF"},
                                           EncodeCase{"Lowest4Bytes", 0x10000, "\xF0\x90\x80\x80"},
                                           EncodeCase{"Highest4Bytes", 0x10FFFF, "\xF4\x8F\xBF\xBF"}),
                         EncodeCaseName);

}  // namespace
}  // namespace platform
