#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

struct Utf8Case {
    const char* name;
    std::string text;
    bool wellFormed;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class IsWellFormedUtf8Test : public ::testing::TestWithParam<Utf8Case> {};

// A faulty byte is found wherever it stands: inside, before and after the
// runs of ASCII that are passed over whole.
TEST_P(IsWellFormedUtf8Test, AgreesWithTheDecoder) {
    const Utf8Case& c = GetParam();
    for (const std::string& around : {std::string(), std::string("abcdefg"), std::string(17, 'x')}) {
        const std::string text = around + c.text + around;
        EXPECT_EQ(IsWellFormedUtf8(text), c.wellFormed) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, IsWellFormedUtf8Test,
                         ::testing::Values(Utf8Case{"Empty", "", true}, Utf8Case{"Ascii", "plain ascii text", true},
                                           Utf8Case{"TwoAndThreeByte", "caf\xC3\xA9 \xE4\xB8\xAD", true},
                                           Utf8Case{"FourByte", "\xF0\x9F\x98\x80", true},  // U+1F600
                                           Utf8Case{"Largest", "\xF4\x8F\xBF\xBF", true},   // U+10FFFF
                                           Utf8Case{"NoLeadByte", "\xFF", false},
                                           Utf8Case{"StrayContinuation", "\x80", false},
                                           Utf8Case{"Overlong", "\xC0\xAF", false},
                                           Utf8Case{"Surrogate", "\xED\xA0\x80", false},
                                           Utf8Case{"BeyondTheLargest", "\xF4\x90\x80\x80", false},  // beyond U+10FFFF
                                           Utf8Case{"CutShort", "\xF0\x9F\x98", false},
                                           Utf8Case{"CutByAscii",
                                                    "\xE4\xB8"
                                                    "a",
                                                    false}),
                         [](const ::testing::TestParamInfo<Utf8Case>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace platform
