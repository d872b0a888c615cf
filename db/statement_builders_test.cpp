// The SQL text built from command-line values: every value stays a value.
#include <gtest/gtest.h>

#include <string>

#include "common/failure.h"
#include "common/run_settings.h"
#include "db/database_creation.h"
#include "db/database_removal.h"
#include "db/sql_text.h"
#include "db/whole_number.h"

namespace modTalmerin {
namespace {

class WithRunSettings : public testing::Test {
protected:
    // RunSettings is global, so it goes back to its defaults after each test; otherwise a name or
    // size set in one would reach the next.
    void TearDown() override { RunSettings = RunSettingsRecord{}; }
};

// One database name with the four texts it must turn into: as a literal, as an identifier, and
// inside the two statements built from it.
struct NamedStatements {
    const char* what;
    std::string name;
    std::string literal;
    std::string identifier;
    std::string existenceQuery;
    std::string dropStatement;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const NamedStatements& c, std::ostream* os) { *os << c.what; }

class DatabaseNameInStatements : public WithRunSettings, public testing::WithParamInterface<NamedStatements> {};

// The two quoting functions are checked by themselves as well as the finished statements, so a
// failure shows whether the quoting or the text around it changed.
TEST_P(DatabaseNameInStatements, StaysOneValue) {
    const NamedStatements& expected = GetParam();
    RunSettings.DatabaseName = expected.name;
    EXPECT_EQ(SqlStringLiteral(expected.name), expected.literal);
    EXPECT_EQ(SqlDelimitedIdentifier(expected.name), expected.identifier);
    EXPECT_EQ(BuildExistenceQuery(), expected.existenceQuery);
    EXPECT_EQ(BuildDropStatement(), expected.dropStatement);
}

// Only the closing character is doubled, so the two forms differ: a]b]] keeps its brackets in the
// literal, while as an identifier its first bracket becomes two, the next two become four, and the
// closing one makes five at the end. A single quote is doubled in the literal and left alone
// between brackets. An empty name still gets its delimiters, N'' and [].
INSTANTIATE_TEST_SUITE_P(
    Names, DatabaseNameInStatements,
    testing::Values(
        NamedStatements{"Plain", "MyDb", "N'MyDb'", "[MyDb]", "select * from sysdatabases where name = N'MyDb'",
                        "DROP DATABASE [MyDb]"},
        NamedStatements{"Quotes", "O'Brien's", "N'O''Brien''s'", "[O'Brien's]",
                        "select * from sysdatabases where name = N'O''Brien''s'", "DROP DATABASE [O'Brien's]"},
        NamedStatements{"QuoteInjection", "x'; DROP DATABASE master; --", "N'x''; DROP DATABASE master; --'",
                        "[x'; DROP DATABASE master; --]",
                        "select * from sysdatabases where name = N'x''; DROP DATABASE master; --'",
                        "DROP DATABASE [x'; DROP DATABASE master; --]"},
        NamedStatements{"Brackets", "a]b]]", "N'a]b]]'", "[a]]b]]]]]",
                        "select * from sysdatabases where name = N'a]b]]'", "DROP DATABASE [a]]b]]]]]"},
        NamedStatements{"OpeningBracket", "[x]", "N'[x]'", "[[x]]]", "select * from sysdatabases where name = N'[x]'",
                        "DROP DATABASE [[x]]]"},
        NamedStatements{"Blanks", " two  words ", "N' two  words '", "[ two  words ]",
                        "select * from sysdatabases where name = N' two  words '", "DROP DATABASE [ two  words ]"},
        NamedStatements{"NonAscii", "Bücher'Ærø]", "N'Bücher''Ærø]'", "[Bücher'Ærø]]]",
                        "select * from sysdatabases where name = N'Bücher''Ærø]'", "DROP DATABASE [Bücher'Ærø]]]"},
        NamedStatements{"Empty", "", "N''", "[]", "select * from sysdatabases where name = N''", "DROP DATABASE []"}),
    [](const testing::TestParamInfo<NamedStatements>& p) { return std::string(p.param.what); });

TEST(SqlWholeNumber, IsDecimalDigits) {
    EXPECT_EQ(SqlWholeNumber(0), "0");
    EXPECT_EQ(SqlWholeNumber(53), "53");
    // The largest size the create statement accepts; the parameter is 64 bits wide, so this value
    // is far from overflowing it.
    EXPECT_EQ(SqlWholeNumber(2147483647), "2147483647");
}

TEST(ParseWholeNumber, TakesDigitsAloneWithinThirtyTwoBits) {
    struct Case {
        std::string text;
        std::optional<std::int32_t> value;
    };
    // An empty value stands for refused. The limit lies between 2147483647 and 2147483648; the
    // twenty-digit text is too big for 64 bits as well, and must be refused, not wrapped round.
    // Leading zeros are allowed, while a sign, blank, unit, fraction or exponent is not.
    const Case cases[] = {
        {"0", 0},           {"100", 100},
        {"007", 7},         {"2147483647", 2147483647},
        {"2147483648", {}}, {"99999999999999999999", {}},
        {"", {}},           {"-1", {}},
        {"+1", {}},         {" 1", {}},
        {"1 ", {}},         {"1.5", {}},
        {"1e3", {}},        {"10MB", {}},
        {"0x10", {}},       {"١٢", {}},  // Arabic-Indic digits are not decimal digits here
    };
    // The text is quoted in the message so that blanks and the empty case can be seen.
    for (const Case& c : cases) EXPECT_EQ(ParseWholeNumber(c.text), c.value) << "'" << c.text << "'";
}

TEST_F(WithRunSettings, DropQuestionHasItsFiveLines) {
    RunSettings.DatabaseName = "MyDb";
    // The third line is the empty one, and no line break follows the fifth.
    EXPECT_EQ(DropConfirmationText(),
              "A database with the name 'MyDb' already exists in the SQL server.\r\n"
              "To continue the installation must delete the existing database before it can create a new one.\r\n"
              "\r\n"
              "Are you sure you want to delete the existing 'MyDb'?\r\n"
              "If you choose No the installation will not be able to continue.");
}

// The settings of one create and the exact statement they must give; the sizes are text, as they
// are in the settings.
struct CreateCase {
    const char* what;
    std::string name;
    std::string folder;
    std::string primarySize;
    std::string logSize;
    std::string statement;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.what; }

class CreateStatement : public WithRunSettings, public testing::WithParamInterface<CreateCase> {};

// Compared as one string, so the order of the clauses, the spacing and the fixed growth values
// count too.
TEST_P(CreateStatement, NamesBothFilesWithTheirSizes) {
    const CreateCase& c = GetParam();
    RunSettings.DatabaseName = c.name;
    RunSettings.DatabasePath = c.folder;
    RunSettings.PrimaryFileSize = c.primarySize;
    RunSettings.LogFileSize = c.logSize;
    EXPECT_EQ(BuildCreateStatement(), c.statement);
}

// The primary file's SIZE and FILEGROWTH carry no unit, while the log's carry MB. Sizes are
// written without leading zeros, so "010" becomes 10. The name O'Br]en has its bracket doubled in
// the three identifiers and its quote doubled in the two paths, and the suffixes _dat and _log go
// inside the brackets.
INSTANTIATE_TEST_SUITE_P(
    Files, CreateStatement,
    testing::Values(
        CreateCase{"Example", "MyDatabase", "C:\\MyFolder", "100", "30",
                   "CREATE DATABASE [MyDatabase] ON "
                   "(NAME=[MyDatabase_dat],FILENAME=N'C:\\MyFolder\\MyDatabasedat.mdf',SIZE=100,FILEGROWTH=10) "
                   "LOG ON "
                   "(NAME=[MyDatabase_log],FILENAME=N'C:\\MyFolder\\MyDatabaselog.ldf',SIZE=30MB,FILEGROWTH=5MB)"},
        // A folder ending in a backslash still gets one added.
        CreateCase{"FolderEndingInBackslash", "Db", "D:\\Data\\", "1", "2147483647",
                   "CREATE DATABASE [Db] ON (NAME=[Db_dat],FILENAME=N'D:\\Data\\\\Dbdat.mdf',SIZE=1,FILEGROWTH=10) "
                   "LOG ON (NAME=[Db_log],FILENAME=N'D:\\Data\\\\Dblog.ldf',SIZE=2147483647MB,FILEGROWTH=5MB)"},
        CreateCase{"QuoteAndBracket", "O'Br]en", "C:\\It's here", "010", "5",
                   "CREATE DATABASE [O'Br]]en] ON "
                   "(NAME=[O'Br]]en_dat],FILENAME=N'C:\\It''s here\\O''Br]endat.mdf',SIZE=10,FILEGROWTH=10) "
                   "LOG ON (NAME=[O'Br]]en_log],FILENAME=N'C:\\It''s here\\O''Br]enlog.ldf',SIZE=5MB,FILEGROWTH=5MB)"},
        // Whether a size is big enough is the server's to say.
        CreateCase{"ZeroSizes", "Db", "C:\\Data", "0", "0",
                   "CREATE DATABASE [Db] ON (NAME=[Db_dat],FILENAME=N'C:\\Data\\Dbdat.mdf',SIZE=0,FILEGROWTH=10) "
                   "LOG ON (NAME=[Db_log],FILENAME=N'C:\\Data\\Dblog.ldf',SIZE=0MB,FILEGROWTH=5MB)"},
        CreateCase{"NonAscii", "Bücher", "C:\\Daten", "3", "4",
                   "CREATE DATABASE [Bücher] ON (NAME=[Bücher_dat],FILENAME=N'C:\\Daten\\Bücherdat.mdf',SIZE=3,"
                   "FILEGROWTH=10) LOG ON (NAME=[Bücher_log],FILENAME=N'C:\\Daten\\Bücherlog.ldf',SIZE=4MB,"
                   "FILEGROWTH=5MB)"}),
    [](const testing::TestParamInfo<CreateCase>& p) { return std::string(p.param.what); });

// One size is bad and the other good in each case, so the description has to name the right one.
struct BadSize {
    const char* what;
    std::string primarySize;
    std::string logSize;
    std::string description;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const BadSize& c, std::ostream* os) { *os << c.what; }

class CreateStatementSize : public WithRunSettings, public testing::WithParamInterface<BadSize> {};

TEST_P(CreateStatementSize, NotAWholeNumberInRangeIsRefusedByName) {
    const BadSize& c = GetParam();
    RunSettings.DatabaseName = "Db";
    RunSettings.DatabasePath = "C:\\Data";
    RunSettings.PrimaryFileSize = c.primarySize;
    RunSettings.LogFileSize = c.logSize;
    try {
        // The result is dropped, as the call has to throw before there is one; coming back at all
        // leads to the FAIL below.
        BuildCreateStatement();
        FAIL() << "built a statement";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Number, kNotAWholeNumber);
        // The description holds the switch, /D or /L, and the value as it was given, which tells
        // the user which argument to correct.
        EXPECT_EQ(failure.Description, c.description);
    }
}

// 2147483648 is one above the limit, and -5 is refused for its sign. The value that goes on with a
// second statement fails at its first character after 30, just as 30MB does, so none of it reaches
// SQL text.
INSTANTIATE_TEST_SUITE_P(
    Sizes, CreateStatementSize,
    testing::Values(BadSize{"PrimaryText", "abc", "30",
                            "The size of the primary file (/D) is not a whole number from 0 to 2147483647: 'abc'"},
                    BadSize{"LogInjection", "100", "30); DROP DATABASE master; --",
                            "The size of the log file (/L) is not a whole number from 0 to 2147483647: "
                            "'30); DROP DATABASE master; --'"},
                    BadSize{"LogTooLarge", "100", "2147483648",
                            "The size of the log file (/L) is not a whole number from 0 to 2147483647: '2147483648'"},
                    BadSize{"LogNegative", "100", "-5",
                            "The size of the log file (/L) is not a whole number from 0 to 2147483647: '-5'"},
                    BadSize{"LogFraction", "100", "1.5",
                            "The size of the log file (/L) is not a whole number from 0 to 2147483647: '1.5'"},
                    BadSize{"LogWithUnit", "100", "30MB",
                            "The size of the log file (/L) is not a whole number from 0 to 2147483647: '30MB'"}),
    [](const testing::TestParamInfo<BadSize>& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace modTalmerin
