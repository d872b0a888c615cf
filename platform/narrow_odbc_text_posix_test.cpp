/*
 * Checks LocaleIsUtf8 on locales of known charset and on a name no system has.
 */
#include "platform/narrow_odbc_text_posix.h"

#include <gtest/gtest.h>

#include <ostream>

#include <locale.h>

namespace platform {
namespace {

struct LocaleCase {
    // Used in the test's name, where the dots and hyphens of a locale name are not allowed.
    const char* what;
    const char* name;
    bool utf8;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class LocaleIsUtf8Test : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleIsUtf8Test, ReadsTheLocalesOwnCharset) {
    const LocaleCase& c = GetParam();
    const locale_t locale = newlocale(LC_CTYPE_MASK, c.name, nullptr);
    // LocaleIsUtf8 is false for a missing locale too, so without the skip Latin1 would pass
    // untested and CUtf8 would fail.
    if (locale == nullptr) GTEST_SKIP() << c.name << " is not installed";
    freelocale(locale);
    EXPECT_EQ(LocaleIsUtf8(c.name), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleIsUtf8Test,
                         ::testing::Values(LocaleCase{"CUtf8", "C.UTF-8", true}, LocaleCase{"C", "C", false},
                                           LocaleCase{"Posix", "POSIX", false},
                                           LocaleCase{"Latin1", "en_US.ISO-8859-1", false}),
                         [](const ::testing::TestParamInfo<LocaleCase>& row) { return std::string(row.param.what); });

// The ending "UTF-8" in a name is not enough: the locale itself must load.
TEST(LocaleIsUtf8, AnUnknownLocaleIsNot) { EXPECT_FALSE(LocaleIsUtf8("xx_NOWHERE.UTF-8")); }

}  // namespace
}  // namespace platform
