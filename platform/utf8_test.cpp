#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

struct Utf8Case {
    std::string text;
    bool wellFormed;
};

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
                         ::testing::Values(Utf8Case{"", true}, Utf8Case{"plain ascii text", true},
                                           Utf8Case{"caf\xC3\xA9 \xE4\xB8\xAD", true},
                                           Utf8Case{"\xF0\x9F\x98\x80", true},   // U+1F600
                                           Utf8Case{"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
                                           Utf8Case{"\xFF", false},              // no lead byte
                                           Utf8Case{"\x80", false},              // stray continuation
                                           Utf8Case{"\xC0\xAF", false},          // overlong
                                           Utf8Case{"\xED\xA0\x80", false},      // a surrogate
                                           Utf8Case{"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
                                           Utf8Case{"\xF0\x9F\x98", false},      // cut short
                                           Utf8Case{"\xE4\xB8"
                                                    "a",
                                                    false}));  // cut by ASCII

}  // namespace
}  // namespace platform
