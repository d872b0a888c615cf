/*
 * Runs each text through both layouts and compares the results with the two expected strings of
 * its row, so a row shows at once what the layout changes and what it leaves alone.
 */
#include "platform/visible_text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct VisibleCase {
    const char* name;
    const char* text;
    const char* kept;   // Layout::Kept
    const char* shown;  // Layout::Shown
};

// Names the case in test output, instead of its bytes.
void PrintTo(const VisibleCase& c, std::ostream* os) { *os << c.name; }

class VisibleTextTest : public ::testing::TestWithParam<VisibleCase> {};

TEST_P(VisibleTextTest, ShowsControlCharactersInCaretForm) {
    EXPECT_EQ(VisibleText(GetParam().text, Layout::Kept), GetParam().kept);
    EXPECT_EQ(VisibleText(GetParam().text, Layout::Shown), GetParam().shown);
}

// In TabsAndBreaks the CR has no LF after it, so it becomes "^M" under both layouts. LineBreaks
// has the pair, which Kept reduces to a single LF. The final E9 in C1Controls is a three-byte lead
// at the end of the text, so it decodes as malformed and is copied.
INSTANTIATE_TEST_SUITE_P(Texts, VisibleTextTest,
                         ::testing::Values(VisibleCase{"PlainUtf8", "plain caf\xC3\xA9", "plain caf\xC3\xA9",
                                                       "plain caf\xC3\xA9"},
                                           VisibleCase{"LineBreaks", "evil\r\nKill Process>", "evil\nKill Process>",
                                                       "evil^M^JKill Process>"},
                                           VisibleCase{"TabsAndBreaks", "a\tb\nc\rd", "a\tb\nc^Md", "a^Ib^Jc^Md"},
                                           VisibleCase{"Escapes", "\x1b[2J\x7f\x01", "^[[2J^?^A", "^[[2J^?^A"},
                                           // NEL and CSI of C1; a byte that is no character stays
                                           VisibleCase{"C1Controls", "\xC2\x85x\xC2\x9B\xE9", "?x?\xE9", "?x?\xE9"}));

}  // namespace
}  // namespace platform
