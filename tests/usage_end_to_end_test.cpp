// The built talmerin, run on command lines it cannot use: it shows the usage
// box on standard error, waits for it, writes no record, clears the marker of
// an earlier run and ends with status 0.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/standin_harness.h"

namespace {

namespace fs = std::filesystem;

// The usage text as a terminal shows it: each CR LF a line break.
const char* const kUsageOnTerminal =
    "Usage: \n"
    "\tTalmerin  /C [A/R] /T [Temp_Folder_Path] /I [Input_File NameAndPath] \n"
    "\t/O [Output_File NameAndPath] /N [DB_Name] /P [Db_Path] /D [Size_Of_Primary_File] \n"
    "\t/L [Size_Of_Log_File] /U [User_Name] /W [Password] \n"
    "\n"
    "Options: \n"
    "\t/C Choice\t\t\tAdd or Remove Installation.\n"
    "\t/T Temp folder\t\tThe path of a temp folder.\n"
    "\t/I  Input file\t\tThe name and path of input file (script file).\n"
    "\t/O Output file\t\tThe name and path of output file (log file)\n"
    "\t/N Database name\t\tThe name of the database.\n"
    "\t/P Database path\t\tThe path of the database.\n"
    "\t/D Size of primary file\tThe size of the primary data file in MB.\n"
    "\t/L Size of log file\t\tThe size of the transaction log file in MB.\n"
    "\t/U User name\t\tThe user name to login to the SQL Server.\n"
    "\t/W Password\t\tThe password to login to the SQL Server.\n"
    "\n"
    "Example:\n"
    "\tTalmerin /C a /T C:\\Temp /I InputFile.sql /O OutputFile.log /N MyDatabase \n"
    "\t/P C:\\MyFolder /D 100 /L 30 /U sa /W zq\n";

// A copy of the program in a folder of its own, so that its marker lies there.
class UsageEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::FileExists(testsupport::TalmerinProgram())) << testsupport::TalmerinProgram();
        fs::copy_file(testsupport::TalmerinProgram(), Program());
    }
    std::string Program() const { return folder_.file("dbsetup"); }
    std::string Marker() const { return folder_.file("dbsetup.scs"); }

    testsupport::ProcessResult Run(std::vector<std::string> arguments, const std::string& typed = "") const {
        testsupport::ProcessRun run;
        run.argv = {Program()};
        run.argv.insert(run.argv.end(), arguments.begin(), arguments.end());
        run.stdinText = typed;
        run.workingFolder = folder_.path();
        run.timeoutSeconds = 60;
        return testsupport::RunProcess(run);
    }

    testsupport::TempFolder folder_{"talmerin-usage"};
};

struct BadCommandLine {
    const char* name;
    std::vector<std::string> arguments;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const BadCommandLine& c, std::ostream* os) { *os << c.name; }

class UsageForBadCommandLine : public UsageEndToEnd, public ::testing::WithParamInterface<BadCommandLine> {};

TEST_P(UsageForBadCommandLine, ShowsTheUsageBoxClearsTheMarkerAndExitsZero) {
    testsupport::WriteFile(Marker(), "1\r\n");
    const testsupport::ProcessResult result = Run(GetParam().arguments);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("\nTalmerin - Warning\n") + kUsageOnTerminal + "[OK] Press Enter to go on. \n");
    EXPECT_FALSE(testsupport::FileExists(Marker()));
    EXPECT_FALSE(testsupport::FileExists(folder_.file("out.log")));
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, UsageForBadCommandLine,
    ::testing::Values(BadCommandLine{"Empty", {}}, BadCommandLine{"NoSlash", {"ca"}},
                      BadCommandLine{"BadChoice", {"/C", "x"}},
                      BadCommandLine{
                          "AddWithoutLogSize",
                          {"/C a /T \\tmp /I in.sql /O out.log /N Db /P \\data", "/D", "1", "/U", "sa", "/W", "pw"}},
                      BadCommandLine{"RemoveWithoutTempFolder", {"/C r /O out.log /N Db /U sa /W pw"}}),
    [](const ::testing::TestParamInfo<BadCommandLine>& row) { return std::string(row.param.name); });

// The box waits for the person: a line typed dismisses it like the end of input.
TEST_F(UsageEndToEnd, TheBoxIsDismissedByALine) {
    const testsupport::ProcessResult result = Run({"/C", "x"}, "\n");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, std::string("\nTalmerin - Warning\n") + kUsageOnTerminal + "[OK] Press Enter to go on. ");
}

// A marker nobody may write stands for a read-only one: the program's own,
// it goes all the same, so that the run cannot be misread as completed.
TEST_F(UsageEndToEnd, AReadOnlyMarkerIsDeletedAllTheSame) {
    testsupport::WriteFile(Marker(), "1\r\n");
    fs::permissions(Marker(), fs::perms::owner_read);
    const testsupport::ProcessResult result = Run({"/C", "x"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_FALSE(testsupport::FileExists(Marker()));
}

// Whatever bytes the command line holds, the run ends normally.
TEST_F(UsageEndToEnd, AnyBytesOnTheCommandLineEndNormally) {
    std::string bytes;
    for (int c = 1; c < 256; ++c) bytes += static_cast<char>(c);
    const testsupport::ProcessResult result =
        Run({bytes, "/C" + bytes, std::string(100000, '/'), "/N" + std::string(100000, 'x')});
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.err.find("Talmerin - Warning"), std::string::npos);
}

}  // namespace
