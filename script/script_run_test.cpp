#include "script/script_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/run_settings.h"
#include "platform/clock_fake.h"
#include "platform/message_boxes_fake.h"
#include "platform/process_starter_fake.h"
#include "platform/services.h"
#include "platform/windows_command_line.h"
#include "records/completion_marker.h"
#include "script/test_file_tree.h"

namespace modTalmerin {
namespace {

using namespace std::chrono_literals;

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { RunSettings = RunSettingsRecord{}; }
    void TearDown() override { RunSettings = saved_; }
    void Set(const std::string& database, const std::string& user, const std::string& password,
             const std::string& script, const std::string& tempFolder) {
        RunSettings.DatabaseName = database;
        RunSettings.UserName = user;
        RunSettings.Password = password;
        RunSettings.InputFile = script;
        RunSettings.TempFolder = tempFolder;
    }
    RunSettingsRecord saved_ = RunSettings;
};

struct ParameterCase {
    const char* name;
    const char* database;
    const char* user;
    const char* password;
    const char* script;
    const char* tempFolder;
    const char* parameters;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const ParameterCase& c, std::ostream* os) { *os << c.name; }

class ScriptToolParametersTest : public SettingsTest, public ::testing::WithParamInterface<ParameterCase> {};

TEST_P(ScriptToolParametersTest, FiveSwitchesInTheirOrder) {
    const ParameterCase& c = GetParam();
    Set(c.database, c.user, c.password, c.script, c.tempFolder);
    EXPECT_EQ(ScriptToolParameters(), c.parameters);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ScriptToolParametersTest,
    ::testing::Values(
        ParameterCase{"Plain", "MyDb", "sa", "secret", R"(C:\Setup\setup.sql)", R"(C:\Temp)",
                      R"(/d MyDb /U sa /P secret /i "C:\Setup\setup.sql" /o "C:\Temp\OutputFile.sql")"},
        ParameterCase{
            "Blanks", "My Db", "setup user", "two words", R"(C:\My Setup\setup.sql)", R"(C:\My Temp)",
            R"(/d "My Db" /U "setup user" /P "two words" /i "C:\My Setup\setup.sql" /o "C:\My Temp\OutputFile.sql")"},
        ParameterCase{"Tabs", "a\tb", "sa", "x\ty", "s.sql", "T",
                      "/d \"a\tb\" /U sa /P \"x\ty\" /i \"s.sql\" /o \"T\\OutputFile.sql\""},
        ParameterCase{"Quotes", "My\"Db", "sa", R"(pa"ss)", R"("C:\Setup\setup.sql")", R"(C:\Temp)",
                      R"(/d "My\"Db" /U sa /P "pa\"ss" /i "\"C:\Setup\setup.sql\"" /o "C:\Temp\OutputFile.sql")"},
        ParameterCase{"TrailingBackslashes", R"(Db\)", R"(a b\)", R"(p\"q)", R"(C:\Setup\)", R"(C:\Temp\)",
                      R"(/d Db\ /U "a b\\" /P "p\\\"q" /i "C:\Setup\\" /o "C:\Temp\\OutputFile.sql")"}),
    [](const ::testing::TestParamInfo<ParameterCase>& row) { return std::string(row.param.name); });

std::string RandomValue(std::mt19937& random) {
    static const std::vector<std::string> pieces = {"a",  "B",    "1", " ", "\t", "\"",
                                                    "\\", "\\\\", ",", "'", "]",  "\xC3\xA9"};
    std::uniform_int_distribution<std::size_t> length(1, 10);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::string value;
    for (std::size_t n = length(random); n > 0; --n) value += pieces[pick(random)];
    return value;
}

TEST_F(SettingsTest, TheToolGetsExactlyTheFiveValues) {
    std::mt19937 random(5);
    for (int round = 0; round < 3000; ++round) {
        Set(RandomValue(random), RandomValue(random), RandomValue(random), RandomValue(random), RandomValue(random));
        const std::vector<std::string> expected = {"/d", RunSettings.DatabaseName,
                                                   "/U", RunSettings.UserName,
                                                   "/P", RunSettings.Password,
                                                   "/i", RunSettings.InputFile,
                                                   "/o", RunSettings.TempFolder + "\\OutputFile.sql"};
        ASSERT_EQ(platform::SplitWindowsCommandLine(ScriptToolParameters()), expected) << ScriptToolParameters();
    }
}

// What the environment asks for: the server after the five switches, and a
// password of its own kept off the tool's command line (the tool reads it
// from the environment it inherits).
TEST_F(SettingsTest, TheEnvironmentsServerIsAddedAndItsPasswordLeftOut) {
    Set("MyDb", "sa", "se/cret", R"(C:\Setup\setup.sql)", R"(C:\Temp)");
    UnattendedSettings.server = R"(db1\SQLEXPRESS)";
    UnattendedSettings.passwordFromEnvironment = true;
    const std::string parameters = ScriptToolParameters();
    UnattendedSettings = UnattendedSettingsRecord{};
    EXPECT_EQ(parameters, R"(/d MyDb /U sa /i "C:\Setup\setup.sql" /o "C:\Temp\OutputFile.sql" /S db1\SQLEXPRESS)");
}

const char* const kToolOutput = "C:\\Setup\\Temp\\OutputFile.sql";
const char* const kNotStartedBox = "An error occured - Unable to complete the database setup";
const char* const kNotStartedLine = "InitDatabase (Build tables\\triggers\\views..) Error : Unable to run script\r\n";

class RunInstallScriptTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        platform::Current().files = &files_;
        platform::Current().clock = &clock_;
        platform::Current().boxes = &boxes_;
        platform::Current().processes = &starter_;
        Set("MyDb", "sa", "secret", "C:\\Setup\\setup.sql", "C:\\Setup\\Temp");
        RunSettings.OutputFile = "C:\\Setup\\setup.log";
        files_.MakeFolder(RunSettings.TempFolder);
        files_.MakeFolderOf(CompletionMarkerPath());
    }

    std::string Marker() const { return files_.Content(CompletionMarkerPath()); }

    platform::ScopedServices services_;
    FileTree files_;
    platform::FakeClock clock_;
    platform::FakeMessageBoxes boxes_;
    platform::FakeProcessStarter starter_;
};

TEST_F(RunInstallScriptTest, StartsTheToolAndCollectsAtOnce) {
    starter_.onStart = [&](const platform::StartRequest&) {
        files_.Put(kToolOutput, "1> 2> (1 rows affected)\r\n1> ");
    };

    RunInstallScript();

    ASSERT_EQ(starter_.Requests().size(), 1u);
    const platform::StartRequest& request = starter_.Requests()[0];
    EXPECT_EQ(request.verb, "Open");
    EXPECT_EQ(request.file, "isqlw");
    EXPECT_EQ(request.parameters,
              R"(/d MyDb /U sa /P secret /i "C:\Setup\setup.sql" /o "C:\Setup\Temp\OutputFile.sql")");
    EXPECT_EQ(request.showCommand, 1);
    EXPECT_TRUE(clock_.Sleeps().empty());
    EXPECT_EQ(Marker(), "1\r\n");
    EXPECT_EQ(files_.Content(RunSettings.OutputFile), "\r\n");
}

class LaunchNotStartedTest : public RunInstallScriptTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(LaunchNotStartedTest, ReportsWithoutWaiting) {
    if (GetParam() == 0) {
        starter_.onStart = [](const platform::StartRequest&) { throw std::runtime_error("the shell is gone"); };
    } else {
        starter_.result = GetParam();
    }

    RunInstallScript();

    EXPECT_EQ(starter_.Requests().size(), 1u);
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text, kNotStartedBox);
    EXPECT_EQ(boxes_.Shown()[0].style, platform::BoxStyle::Error);
    EXPECT_EQ(files_.Content(RunSettings.OutputFile), kNotStartedLine);
    EXPECT_TRUE(clock_.Sleeps().empty());
    EXPECT_EQ(Marker(), "(none)");
}

// 0: the launcher's own failure; 2: not found; 31: no program for the verb;
// 32: the highest answer that is no start.
INSTANTIATE_TEST_SUITE_P(ShellAnswers, LaunchNotStartedTest, ::testing::Values(0, 2, 31, 32));

// A result left by an earlier run must not pass for this run's.
TEST_F(RunInstallScriptTest, AnEarlierOutputIsRemovedBeforeTheToolStarts) {
    files_.Put(kToolOutput, "Msg 208, Level 16\r\nfrom the run before\r\n1> ");
    bool leftoverAtStart = true;
    starter_.onStart = [&](const platform::StartRequest&) { leftoverAtStart = files_.Has(kToolOutput); };
    clock_.onSleep = [&](std::chrono::milliseconds) { files_.Put(kToolOutput, "1> 2> \r\n1> "); };

    RunInstallScript();

    EXPECT_FALSE(leftoverAtStart);
    EXPECT_EQ(clock_.Sleeps(), std::vector<std::chrono::milliseconds>{30s});
    EXPECT_EQ(Marker(), "1\r\n");
    EXPECT_EQ(files_.Content(RunSettings.OutputFile), "\r\n");
}

TEST_F(RunInstallScriptTest, AnEarlierOutputThatStaysIsALaunchThatDidNotStart) {
    files_.Block(kToolOutput);

    RunInstallScript();

    EXPECT_TRUE(starter_.Requests().empty());
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text, kNotStartedBox);
    EXPECT_EQ(files_.Content(RunSettings.OutputFile), kNotStartedLine);
    EXPECT_TRUE(clock_.Sleeps().empty());
    EXPECT_EQ(Marker(), "(none)");
}

struct OwnOutputCase {
    const char* name;
    const char* script;  // the /I value
    bool earlierOutput;  // an output of an earlier run is there
};

// Names the case in test output, instead of its bytes.
void PrintTo(const OwnOutputCase& c, std::ostream* os) { *os << c.name; }

class ScriptIsItsOwnOutputTest : public RunInstallScriptTest, public ::testing::WithParamInterface<OwnOutputCase> {};

// The install script named where the tool writes its output, in any form
// that names that file: the run is refused as one whose script cannot be
// run, and the script stays as it is.
TEST_P(ScriptIsItsOwnOutputTest, IsRefusedAndTheScriptStays) {
    const OwnOutputCase& c = GetParam();
    RunSettings.InputFile = c.script;
    files_.MakeFolder("C:\\Setup\\Other");
    if (c.earlierOutput) {
        files_.Put(kToolOutput, "print 'the install script'\r\n");
        std::filesystem::create_hard_link(files_.Native(kToolOutput), files_.Native("C:\\Setup\\hard.sql"));
    }

    RunInstallScript();

    EXPECT_TRUE(starter_.Requests().empty());
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text, kNotStartedBox);
    EXPECT_EQ(files_.Content(RunSettings.OutputFile), kNotStartedLine);
    EXPECT_EQ(files_.Content(kToolOutput), c.earlierOutput ? "print 'the install script'\r\n" : "(none)");
    EXPECT_EQ(Marker(), "(none)");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ScriptIsItsOwnOutputTest,
    ::testing::Values(OwnOutputCase{"TheSamePath", "C:\\Setup\\Temp\\OutputFile.sql", true},
                      OwnOutputCase{"TheSamePathWithNoFileYet", "C:\\Setup\\Temp\\OutputFile.sql", false},
                      OwnOutputCase{"SeparatorsDoubled", "C:\\Setup\\\\Temp\\\\OutputFile.sql", false},
                      OwnOutputCase{"WithDotFolders", "C:\\.\\Setup\\.\\Temp\\OutputFile.sql", false},
                      OwnOutputCase{"WithoutTheDrive", "\\Setup\\Temp\\OutputFile.sql", true},
                      OwnOutputCase{"ThroughAnotherFolder", "C:\\Setup\\Other\\..\\Temp\\OutputFile.sql", true},
                      OwnOutputCase{"AHardLink", "C:\\Setup\\hard.sql", true}),
    [](const ::testing::TestParamInfo<OwnOutputCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace modTalmerin
