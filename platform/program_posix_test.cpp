#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/program.h"

namespace platform {
namespace {

TEST(ProgramFileTest, NamesThisProgramInWindowsForm) {
    const std::string program = ProgramFile();
    EXPECT_EQ(program.find('/'), std::string::npos) << program;
    EXPECT_EQ(program.substr(program.rfind('\\')), "\\platform_test");
    EXPECT_TRUE(std::filesystem::equivalent(NativePath(program), "/proc/self/exe"));
}

struct ArgumentCase {
    std::vector<std::string> argv;
    const char* text;
};

class ArgumentTextTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentTextTest, JoinsTheArgumentsAfterTheProgramBySingleBlanks) {
    std::vector<std::string> strings = GetParam().argv;
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    EXPECT_EQ(ArgumentText(static_cast<int>(strings.size()), argv.data()), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ArgumentTextTest,
    ::testing::Values(ArgumentCase{{"talmerin"}, ""}, ArgumentCase{{"talmerin", "/C a /T \\tmp"}, "/C a /T \\tmp"},
                      ArgumentCase{{"talmerin", "/C", "a", "/T", "\\tmp"}, "/C a /T \\tmp"},
                      ArgumentCase{{"talmerin", "/N", "My  Db", "/I", "\"x y.sql\""}, "/N My  Db /I \"x y.sql\""},
                      ArgumentCase{{"talmerin", "", "/C"}, " /C"}));

}  // namespace
}  // namespace platform
