#include "platform/narrow_odbc_text_posix.h"

#include <gtest/gtest.h>

#include <ostream>

#include <locale.h>

namespace platform {
namespace {

struct LocaleCase {
    const char* name;
    bool utf8;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class LocaleIsUtf8Test : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleIsUtf8Test, ReadsTheLocalesOwnCharset) {
    const LocaleCase& c = GetParam();
    const locale_t locale = newlocale(LC_CTYPE_MASK, c.name, nullptr);
    if (locale == nullptr) GTEST_SKIP() << c.name << " is not installed";
    freelocale(locale);
    EXPECT_EQ(LocaleIsUtf8(c.name), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleIsUtf8Test,
                         ::testing::Values(LocaleCase{"C.UTF-8", true}, LocaleCase{"C", false},
                                           LocaleCase{"POSIX", false}, LocaleCase{"en_US.ISO-8859-1", false}));

TEST(LocaleIsUtf8, AnUnknownLocaleIsNot) { EXPECT_FALSE(LocaleIsUtf8("xx_NOWHERE.UTF-8")); }

}  // namespace
}  // namespace platform
