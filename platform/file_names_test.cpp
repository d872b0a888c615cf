#include "platform/file_names.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct ExtensionCase {
    const char* path;
    char separator;
    const char* changed;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const ExtensionCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.path)); }

class WithExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(WithExtensionTest, ReplacesTheExtensionOfTheNameOnly) {
    EXPECT_EQ(WithExtension(GetParam().path, GetParam().separator, ".scs"), GetParam().changed);
}

INSTANTIATE_TEST_SUITE_P(Paths, WithExtensionTest,
                         ::testing::Values(ExtensionCase{"D:\\Setup\\dbsetup.exe", '\\', "D:\\Setup\\dbsetup.scs"},
                                           ExtensionCase{"C:\\dbsetup.exe", '\\', "C:\\dbsetup.scs"},
                                           ExtensionCase{"D:\\Setup.d\\db.setup.exe", '\\',
                                                         "D:\\Setup.d\\db.setup.scs"},
                                           ExtensionCase{"D:\\Setup.d\\dbsetup", '\\', "D:\\Setup.d\\dbsetup.scs"},
                                           ExtensionCase{"\\talmerin", '\\', "\\talmerin.scs"},
                                           ExtensionCase{"/opt/talmerin/talmerin", '/', "/opt/talmerin/talmerin.scs"},
                                           // a backslash is part of a POSIX name, a dot before it too
                                           ExtensionCase{"/opt/a\\b.c/talmerin", '/', "/opt/a\\b.c/talmerin.scs"},
                                           ExtensionCase{"/opt/a.d/tool\\x.bin", '/', "/opt/a.d/tool\\x.scs"},
                                           ExtensionCase{"/opt/caf\xE9/talmerin", '/', "/opt/caf\xE9/talmerin.scs"}));

}  // namespace
}  // namespace platform
