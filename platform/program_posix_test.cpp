#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/program.h"
#include "platform/program_posix.h"

namespace platform {
namespace {

TEST(FileBesideProgramTest, IsTheProgramsNativePathWithTheExtension) {
    const std::string native = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(native.substr(native.rfind('/')), "/platform_test");
    EXPECT_EQ(FileBesideProgram(".scs"), LiteralPath(native + ".scs"));
    EXPECT_EQ(NativeProgramFile(), native);
}

struct ArgumentCase {
    const char* name;
    std::vector<std::string> argv;
    const char* text;  // nullptr: not text in the code page
};

// Names the case in test output, instead of its bytes.
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

class ArgumentTextTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentTextTest, JoinsTheArgumentsAfterTheProgramBySingleBlanks) {
    std::vector<std::string> strings = GetParam().argv;
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    const std::optional<std::string> text = ArgumentText(static_cast<int>(strings.size()), argv.data());
    if (GetParam().text == nullptr) {
        EXPECT_FALSE(text) << *text;
    } else {
        EXPECT_EQ(text, std::optional<std::string>(GetParam().text));
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ArgumentTextTest,
    ::testing::Values(ArgumentCase{"ProgramOnly", {"talmerin"}, ""},
                      ArgumentCase{"OneArgument", {"talmerin", "/C a /T \\tmp"}, "/C a /T \\tmp"},
                      ArgumentCase{"SeveralArguments", {"talmerin", "/C", "a", "/T", "\\tmp"}, "/C a /T \\tmp"},
                      ArgumentCase{"BlanksAndQuotesInside",
                                   {"talmerin", "/N", "My  Db", "/I", "\"x y.sql\""},
                                   "/N My  Db /I \"x y.sql\""},
                      ArgumentCase{"EmptyArgument", {"talmerin", "", "/C"}, " /C"},
                      ArgumentCase{"Utf8", {"talmerin", "/N", "Caf\xC3\xA9"}, "/N Caf\xC3\xA9"},
                      // bytes that are no UTF-8, the charset of the tests' locale
                      ArgumentCase{"Latin1Byte", {"talmerin", "/N", "Caf\xE9"}, nullptr},
                      ArgumentCase{"Surrogate", {"talmerin", "/N \xED\xA0\x80"}, nullptr},
                      ArgumentCase{"BeyondUnicode", {"talmerin", "/N \xF4\x90\x80\x80"}, nullptr}));

// The tests run under a UTF-8 locale (or C, read as UTF-8).
TEST(ProgramArgumentsTest, AreArgvAndItsTextsOrNothing) {
    std::string program = "isqlw";
    std::string name = "Caf\xC3\xA9";
    std::string latin1 = "Caf\xE9";
    char* good[] = {program.data(), name.data(), nullptr};
    char* bad[] = {program.data(), name.data(), latin1.data(), nullptr};
    EXPECT_EQ(ProgramArgumentTexts(2, good), (std::optional<std::vector<std::string>>({name})));
    EXPECT_EQ(ProgramArgumentTexts(3, bad), std::nullopt);
    EXPECT_EQ(ProgramArguments(3, bad), (std::vector<std::string>{name, latin1}));
}

}  // namespace
}  // namespace platform
