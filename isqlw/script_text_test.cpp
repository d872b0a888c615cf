#include "isqlw/script_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace isqlw {
namespace {

using namespace std::string_literals;

// The whole text of a script whose bytes come `pieceBytes` at a time, never
// cut before a UTF-8 continuation byte, as a file's raw pieces come.
std::string TextOf(const std::string& script, std::size_t pieceBytes) {
    auto at = std::make_shared<std::size_t>(0);
    ScriptText reader([&script, pieceBytes, at](char* bytes, std::size_t room) {
        std::size_t count = std::min({room, pieceBytes, script.size() - *at});
        while (count < room && *at + count < script.size() &&
               (static_cast<unsigned char>(script[*at + count]) & 0xC0) == 0x80) {
            ++count;
        }
        std::copy_n(script.data() + *at, count, bytes);
        *at += count;
        return count;
    });
    std::string text;
    for (;;) {
        const std::size_t before = text.size();
        reader.ReadPiece(1000, text);
        if (text.size() == before) return text;
    }
}

struct MarkCase {
    const char* what;
    std::string script;
    std::string text;
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.what; }

class ScriptTextTest : public ::testing::TestWithParam<MarkCase> {};

// However the bytes come, a UTF-16 unit, a surrogate pair and the mark itself
// are read whole; what is no text becomes 0xFF, lines kept.
TEST_P(ScriptTextTest, ReadsTheEncodingTheMarkTells) {
    const MarkCase& c = GetParam();
    for (const std::size_t pieceBytes : {1, 2, 3, 5, 1000}) {
        SCOPED_TRACE(pieceBytes);
        EXPECT_EQ(TextOf(c.script, pieceBytes), c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptTextTest,
                         ::testing::Values(MarkCase{"utf16le",
                                                    "\xFF\xFE"
                                                    "a\0\n\0\xE9\0=\xD8\0\xDE"s,
                                                    "a\n\xC3\xA9\xF0\x9F\x98\x80"},
                                           MarkCase{"utf16be", "\xFE\xFF\0a\0\n\0\xE9\xD8=\xDE\0"s,
                                                    "a\n\xC3\xA9\xF0\x9F\x98\x80"},
                                           MarkCase{"utf16_mark_alone", "\xFF\xFE", ""},
                                           MarkCase{"utf16_lone_high_surrogate",
                                                    "\xFF\xFE\0\xD8"
                                                    "a\0"s,
                                                    "\xFF"
                                                    "a"},
                                           MarkCase{"utf16_high_surrogate_at_the_end",
                                                    "\xFF\xFE"
                                                    "a\0\0\xD8"s,
                                                    "a\xFF"},
                                           MarkCase{"utf16_lone_low_surrogate", "\xFF\xFE\0\xDC\n\0"s, "\xFF\n"},
                                           MarkCase{"utf16_odd_byte_at_the_end",
                                                    "\xFF\xFE"
                                                    "a\0b"s,
                                                    "a\xFF"},
                                           MarkCase{"utf16_nul_stays", "\xFF\xFE\0\0"s, "\0"s},
                                           MarkCase{"utf8_mark_dropped", "\xEF\xBB\xBFGO\n", "GO\n"},
                                           MarkCase{"utf8_mark_then_no_text",
                                                    "\xEF\xBB\xBF"
                                                    "a\n\xC3\n\xC3\xA9\n",
                                                    "a\n\xFF\n\xC3\xA9\n"},
                                           MarkCase{"utf8_mark_alone", "\xEF\xBB\xBF", ""},
                                           MarkCase{"short_script_without_mark", "G", "G"}, MarkCase{"empty", "", ""}),
                         [](const auto& param_info) { return std::string(param_info.param.what); });

}  // namespace
}  // namespace isqlw
