#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace platform {
namespace {

using Arguments = std::vector<std::string>;

struct SplitCase {
    const char* text;
    Arguments arguments;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.text)); }

class SplitWindowsCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitWindowsCommandLineTest, GivesTheArgumentsAWindowsProgramSees) {
    EXPECT_EQ(SplitWindowsCommandLine(GetParam().text), GetParam().arguments) << GetParam().text;
}

// The examples of the Microsoft C runtime's documentation, and the corners
// around them.
INSTANTIATE_TEST_SUITE_P(
    Rules, SplitWindowsCommandLineTest,
    ::testing::Values(
        SplitCase{"", {}}, SplitCase{" \t  ", {}}, SplitCase{"a b\tc", {"a", "b", "c"}},
        SplitCase{"  a   b  ", {"a", "b"}}, SplitCase{R"("abc" d e)", {"abc", "d", "e"}},
        SplitCase{R"(a\\b d"e f"g h)", {R"(a\\b)", "de fg", "h"}}, SplitCase{R"(a\\\"b c d)", {R"(a\"b)", "c", "d"}},
        SplitCase{R"(a\\\\"b c" d e)", {R"(a\\b c)", "d", "e"}}, SplitCase{R"(a"b"" c d)", {R"(ab" c d)"}},
        SplitCase{R"("")", {""}}, SplitCase{R"(a "" b)", {"a", "", "b"}}, SplitCase{R"(a""b)", {"ab"}},
        SplitCase{R"("a\"b")", {R"(a"b)"}}, SplitCase{R"("C:\Temp\\")", {R"(C:\Temp\)"}},
        SplitCase{R"(C:\Temp\ x)", {R"(C:\Temp\)", "x"}}, SplitCase{R"(trailing\\)", {R"(trailing\\)"}},
        SplitCase{R"("never closed)", {"never closed"}}, SplitCase{"\"tab\tin quotes\"", {"tab\tin quotes"}},
        SplitCase{"\"line\nend\" x", {"line\nend", "x"}}));

struct ArgumentTextCase {
    const char* name;
    const char* commandLine;
    const char* argumentText;
};

void PrintTo(const ArgumentTextCase& c, std::ostream* os) { *os << c.name; }

class ArgumentTextStartTest : public ::testing::TestWithParam<ArgumentTextCase> {};

TEST_P(ArgumentTextStartTest, BeginsAfterTheProgramNameAndTheBlanksAfterIt) {
    const std::string line = GetParam().commandLine;
    EXPECT_EQ(line.substr(ArgumentTextStart(line)), GetParam().argumentText) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Names, ArgumentTextStartTest,
    ::testing::Values(
        ArgumentTextCase{"QuotedProgramPath", R"("C:\Program Files\Setup\talmerin.exe" /C a /N x)", "/C a /N x"},
        ArgumentTextCase{"WithoutExtension", "talmerin /C r", "/C r"},  // typed without its extension
        ArgumentTextCase{"TabsAfterTheName", "talmerin.exe		 /C a	", "/C a	"},
        ArgumentTextCase{"QuotedArguments", R"(talmerin   "/C a /N My Db"  )", R"("/C a /N My Db"  )"},
        ArgumentTextCase{"QuotesInsideTheName", R"(C:"b c"d.exe /C)", "/C"}, ArgumentTextCase{"Empty", "", ""},
        ArgumentTextCase{"NameAlone", "talmerin", ""}, ArgumentTextCase{"NameAndBlanks", "talmerin   ", ""},
        ArgumentTextCase{"QuoteNeverClosed", R"("never closed /C a)", ""},
        // a switch right after the quoted name
        ArgumentTextCase{"SwitchRightAfterTheQuotedName", R"("C:\Setup\talmerin.exe"/C r /N x)", "/C r /N x"},
        ArgumentTextCase{"QuotedSwitchRightAfterTheQuotedName", R"("talmerin""/C" r)", R"("/C" r)"}),
    [](const ::testing::TestParamInfo<ArgumentTextCase>& row) { return std::string(row.param.name); });

TEST(ReadWindowsCommandLineTest, EachArgumentKnowsTheCharactersItWasWrittenWith) {
    const std::string text = R"(-U sa  -P "pa ss\"word" -Q)";
    const std::vector<WindowsArgument> arguments = ReadWindowsCommandLine(text);
    ASSERT_EQ(arguments.size(), 5U);
    EXPECT_EQ(arguments[3].value, R"(pa ss"word)");
    EXPECT_EQ(text.substr(arguments[3].begin, arguments[3].end - arguments[3].begin), R"("pa ss\"word")");
    EXPECT_EQ(text.substr(arguments[4].begin, arguments[4].end - arguments[4].begin), "-Q");
}

struct QuoteCase {
    const char* value;
    bool alwaysQuote;
    const char* quoted;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const QuoteCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.value)) << (c.alwaysQuote ? " always quoted" : "");
}

class QuoteWindowsArgumentTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteWindowsArgumentTest, QuotesOnlyWhatNeedsIt) {
    EXPECT_EQ(QuoteWindowsArgument(GetParam().value, GetParam().alwaysQuote), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, QuoteWindowsArgumentTest,
    ::testing::Values(QuoteCase{"MyDb", false, "MyDb"}, QuoteCase{R"(C:\Temp\)", false, R"(C:\Temp\)"},
                      QuoteCase{"My Db", false, R"("My Db")"}, QuoteCase{"a\tb", false, "\"a\tb\""},
                      QuoteCase{R"(pa"ss)", false, R"("pa\"ss")"}, QuoteCase{R"(a\"b)", false, R"("a\\\"b")"},
                      QuoteCase{R"(a b\)", false, R"("a b\\")"}, QuoteCase{R"(a\b c)", false, R"("a\b c")"},
                      QuoteCase{"", false, R"("")"}, QuoteCase{R"(C:\Temp\)", true, R"("C:\Temp\\")"},
                      QuoteCase{R"(C:\Temp\\OutputFile.sql)", true, R"("C:\Temp\\OutputFile.sql")"},
                      QuoteCase{"x", true, R"("x")"}));

// Values built from the characters that matter to the rules, and others.
std::string RandomValue(std::mt19937& random) {
    static const std::vector<std::string> pieces = {"a", "Z", " ", "\t", "\"", "\\", "\\\\", "/", ",", "\xC3\xA9", "'"};
    std::uniform_int_distribution<std::size_t> length(0, 12);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::string value;
    for (std::size_t n = length(random); n > 0; --n) value += pieces[pick(random)];
    return value;
}

TEST(WindowsCommandLineProperty, SplittingQuotedValuesGivesThemBack) {
    std::mt19937 random(20261222);
    std::bernoulli_distribution always(0.3);
    std::uniform_int_distribution<int> count(1, 6);
    for (int round = 0; round < 5000; ++round) {
        Arguments values;
        std::string text;
        for (int n = count(random); n > 0; --n) {
            values.push_back(RandomValue(random));
            text += (text.empty() ? "" : (always(random) ? "\t " : " ")) +
                    QuoteWindowsArgument(values.back(), always(random));
        }
        ASSERT_EQ(SplitWindowsCommandLine(text), values) << "text: " << text;
    }
}

}  // namespace
}  // namespace platform
