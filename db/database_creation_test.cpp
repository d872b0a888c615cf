// Creating the database against the stand-in: the statement, its failure
// path, and the script run that follows only a created database.
#include "db/database_creation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/database_test_fixture.h"
#include "platform/process_starter.h"

namespace modTalmerin {
namespace {

// Records each start of a program and reports it as not found, so that the
// script run ends at once.
class RecordingStarter : public platform::ProcessStarter {
public:
    std::int32_t Start(const std::string&, const std::string& file, const std::string&, std::int32_t) override {
        started.push_back(file);
        return 2;
    }
    std::unique_ptr<platform::StartedProgram> TakeStartedProgram() override { return nullptr; }
    std::vector<std::string> started;
};

class Creation : public dbtest::DatabaseWork {
protected:
    void SetUp() override {
        DatabaseWork::SetUp();
        platform::Current().processes = &starter;
        RunSettings.DatabaseName = "MyDatabase";
        RunSettings.DatabasePath = "C:\\MyFolder";
        RunSettings.PrimaryFileSize = "100";
        RunSettings.LogFileSize = "30";
        RunSettings.TempFolder = folder.path();
        RunSettings.InputFile = folder.file("setup.sql");
        std::filesystem::create_directories(server.serverPath("C:\\MyFolder"));
    }

    RecordingStarter starter;
};

TEST_F(Creation, CreatesBothFilesThenRunsTheScript) {
    OpenServerConnection();
    const std::size_t mark = StatementCount();

    CreateDatabase();

    ExpectStatementsFrom(mark, std::vector<std::string>{BuildCreateStatement()});
    EXPECT_TRUE(DatabaseOnServer("'MyDatabase'"));
    if (!server.isReal()) {
        EXPECT_TRUE(std::filesystem::exists(server.serverPath("C:\\MyFolder\\MyDatabasedat.mdf")));
        EXPECT_TRUE(std::filesystem::exists(server.serverPath("C:\\MyFolder\\MyDatabaselog.ldf")));
    }
    EXPECT_EQ(starter.started, std::vector<std::string>{"isqlw"});
    EXPECT_EQ(OutputLog().find("Create Database Error"), std::string::npos);
}

TEST_F(Creation, QuoteAndBracketInTheNameReachTheFilesWhole) {
    RunSettings.DatabaseName = "O'Br]en";
    OpenServerConnection();

    CreateDatabase();

    EXPECT_TRUE(DatabaseOnServer("'O''Br]en'"));
    if (!server.isReal()) {
        EXPECT_TRUE(std::filesystem::exists(server.serverPath("C:\\MyFolder\\O'Br]endat.mdf")));
        EXPECT_TRUE(std::filesystem::exists(server.serverPath("C:\\MyFolder\\O'Br]enlog.ldf")));
    }
    EXPECT_EQ(starter.started.size(), 1u);
}

TEST_F(Creation, RefusedStatementIsReportedAndNoScriptRuns) {
    CreateDatabaseOnServer("[MyDatabase]");
    OpenServerConnection();

    CreateDatabase();

    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].style, platform::BoxStyle::Error);
    const std::string log = OutputLog();
    const std::string prefix = "Create Database Error: [Microsoft][ODBC SQL Server Driver][SQL Server]";
    ASSERT_EQ(log.rfind(prefix, 0), 0u) << log;
    EXPECT_EQ(boxes.Shown()[0].text + "\r\n", log.substr(prefix.size()));
    EXPECT_TRUE(starter.started.empty());
    EXPECT_FALSE(MarkerWritten());
}

TEST_F(Creation, TimedOutStatementShowsTheTimeOutText) {
    TALMERIN_SKIP_UNLESS_STANDIN();
    server.setFaults({testsupport::Fault::Delay("CREATE DATABASE", 10)});
    OpenServerConnection();
    UseServerConnection().SetCommandTimeout(1);

    CreateDatabase();

    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "The connection to the server has timed out");
    const std::string log = OutputLog();
    const std::string prefix = "Create Database Error: ";
    ASSERT_EQ(log.rfind(prefix, 0), 0u) << log;
    EXPECT_GT(log.size(), prefix.size() + 2) << "the driver's description is missing";
    EXPECT_TRUE(starter.started.empty());
    EXPECT_FALSE(MarkerWritten());
}

struct SizeCase {
    const char* what;
    std::string primary;
    std::string log;
    std::string description;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.what; }

class CreationSize : public Creation, public testing::WithParamInterface<SizeCase> {};

TEST_P(CreationSize, NotAWholeNumberSendsNothing) {
    const SizeCase& c = GetParam();
    RunSettings.PrimaryFileSize = c.primary;
    RunSettings.LogFileSize = c.log;
    OpenServerConnection();
    const std::size_t mark = StatementCount();

    CreateDatabase();

    ExpectStatementsFrom(mark, {});
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, c.description);
    EXPECT_EQ(OutputLog(), "Create Database Error: " + c.description + "\r\n");
    EXPECT_TRUE(starter.started.empty());
    EXPECT_FALSE(DatabaseOnServer("'MyDatabase'"));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CreationSize,
    testing::Values(
        SizeCase{"PrimaryText", "abc", "30",
                 "The size of the primary file (/D) is not a whole number from 0 to 2147483647: 'abc'"},
        SizeCase{"LogInjection", "100", "1MB) LOG ON (NAME=x",
                 "The size of the log file (/L) is not a whole number from 0 to 2147483647: '1MB) LOG ON (NAME=x'"}),
    [](const testing::TestParamInfo<SizeCase>& p) { return std::string(p.param.what); });

// A size of 0 is a whole number: the statement goes out and the server's
// refusal is reported like any other.
class ZeroSize : public Creation, public testing::WithParamInterface<SizeCase> {};

TEST_P(ZeroSize, ReachesTheServerWhichRefusesIt) {
    const SizeCase& c = GetParam();
    RunSettings.PrimaryFileSize = c.primary;
    RunSettings.LogFileSize = c.log;
    OpenServerConnection();
    const std::size_t mark = StatementCount();

    CreateDatabase();

    ExpectStatementsFrom(mark, std::vector<std::string>{BuildCreateStatement()});
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, c.description);
    EXPECT_EQ(OutputLog(),
              "Create Database Error: [Microsoft][ODBC SQL Server Driver][SQL Server]" + c.description + "\r\n");
    EXPECT_TRUE(starter.started.empty());
    EXPECT_FALSE(DatabaseOnServer("'MyDatabase'"));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ZeroSize,
    testing::Values(SizeCase{"Primary", "0", "30", "Each file size must be greater than or equal to 512 KB."},
                    SizeCase{"Log", "100", "0", "Each file size must be greater than or equal to 512 KB."}),
    [](const testing::TestParamInfo<SizeCase>& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace modTalmerin
