/*
 * Checks the path conversion on POSIX in both directions: a table of Windows paths, each with a
 * root and the native path expected, and a few paths turned the other way and back.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct PathCase {
    const char* windowsPath;
    const char* root;
    const char* native;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.windowsPath)) << " under " << c.root;
}

class NativePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(NativePathTest, ReadsTheWindowsPathAsSqlServerOnLinuxDoes) {
    EXPECT_EQ(NativePath(GetParam().windowsPath, GetParam().root), GetParam().native);
}

// The edge cases: "c:" and "c:name" lie at the root, a digit before the colon is no drive, and an
// empty path stays empty. Trailing slashes of the root are dropped, so "Z:\a\b" under "/tmp/t//"
// gives "/tmp/t/a/b".
INSTANTIATE_TEST_SUITE_P(Paths, NativePathTest,
                         ::testing::Values(PathCase{"c:\\Talmerin.log", "/", "/Talmerin.log"},
                                           PathCase{"C:\\Setup\\Db\\out.log", "/", "/Setup/Db/out.log"},
                                           PathCase{"D:/Data", "/", "/Data"}, PathCase{"C:\\", "/", "/"},
                                           PathCase{"c:", "/", "/"}, PathCase{"c:Talmerin.log", "/", "/Talmerin.log"},
                                           PathCase{"\\srv\\setup", "/", "/srv/setup"},
                                           PathCase{"logs\\out.log", "/", "logs/out.log"},
                                           PathCase{"/already/native", "/", "/already/native"},
                                           PathCase{"1:\\x", "/", "1:/x"}, PathCase{"", "/", ""},
                                           // A test's folder stands for the drive; paths without a drive stay.
                                           PathCase{"c:\\Talmerin.log", "/tmp/t", "/tmp/t/Talmerin.log"},
                                           PathCase{"c:Talmerin.log", "/tmp/t/", "/tmp/t/Talmerin.log"},
                                           PathCase{"Z:\\a\\b", "/tmp/t//", "/tmp/t/a/b"},
                                           PathCase{"\\srv\\setup", "/tmp/t", "/srv/setup"}));

TEST(WindowsPathTest, EverySlashBecomesABackslash) {
    EXPECT_EQ(WindowsPath("/work/build/app/talmerin"), "\\work\\build\\app\\talmerin");
    EXPECT_EQ(WindowsPath("relative/a b"), "relative\\a b");
    // The round trip holds because this path has no backslash of its own; one inside a name would
    // come back as a slash.
    EXPECT_EQ(NativePath(WindowsPath("/work/build/app/talmerin")), "/work/build/app/talmerin");
}

}  // namespace
}  // namespace platform
