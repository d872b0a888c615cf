#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace modTalmerin {
namespace {

TEST(SplitAtSlashesTest, GivesOneMorePieceThanSlashes) {
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(SplitAtSlashes(""), Pieces{""});
    EXPECT_EQ(SplitAtSlashes("ca"), Pieces{"ca"});
    EXPECT_EQ(SplitAtSlashes("/"), (Pieces{"", ""}));
    EXPECT_EQ(SplitAtSlashes("x /C a//N b/"), (Pieces{"x ", "C a", "", "N b", ""}));
}

// The command line of an add that is complete, built from its switches.
std::string Add(const std::string& apart = "") {
    std::string text =
        "/C a /T C:\\Temp /I InputFile.sql /O OutputFile.log /N MyDatabase /P C:\\MyFolder "
        "/D 100 /L 30 /U sa /W zq";
    return apart.empty() ? text : text + " " + apart;
}

RunSettingsRecord AddSettings() {
    RunSettingsRecord s;
    s.Choice = "a";
    s.TempFolder = "C:\\Temp";
    s.InputFile = "InputFile.sql";
    s.OutputFile = "OutputFile.log";
    s.DatabaseName = "MyDatabase";
    s.DatabasePath = "C:\\MyFolder";
    s.PrimaryFileSize = "100";
    s.LogFileSize = "30";
    s.UserName = "sa";
    s.Password = "zq";
    return s;
}

template <typename Change>
RunSettingsRecord AddSettingsWith(Change change) {
    RunSettingsRecord s = AddSettings();
    change(s);
    return s;
}

RunSettingsRecord RemoveSettings() {
    RunSettingsRecord s;
    s.Choice = "r";
    s.TempFolder = "\\tmp";
    s.OutputFile = "out.log";
    s.DatabaseName = "Db";
    s.UserName = "sa";
    s.Password = "pw";
    return s;
}

struct CommandLineCase {
    const char* name;
    std::string text;
    RunSettingsRecord settings;
    bool complete;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, ReadsTheSwitchesAndJudgesThemForTheAction) {
    const CommandLineCase& c = GetParam();
    RunSettingsRecord settings;
    ReadSwitches(SplitAtSlashes(c.text), settings);
    EXPECT_EQ(settings.Choice, c.settings.Choice);
    EXPECT_EQ(settings.TempFolder, c.settings.TempFolder);
    EXPECT_EQ(settings.InputFile, c.settings.InputFile);
    EXPECT_EQ(settings.OutputFile, c.settings.OutputFile);
    EXPECT_EQ(settings.DatabaseName, c.settings.DatabaseName);
    EXPECT_EQ(settings.DatabasePath, c.settings.DatabasePath);
    EXPECT_EQ(settings.PrimaryFileSize, c.settings.PrimaryFileSize);
    EXPECT_EQ(settings.LogFileSize, c.settings.LogFileSize);
    EXPECT_EQ(settings.UserName, c.settings.UserName);
    EXPECT_EQ(settings.Password, c.settings.Password);
    EXPECT_EQ(CommandLineComplete(settings), c.complete);
}

RunSettingsRecord ChoiceOnly(const char* choice) {
    RunSettingsRecord s;
    s.Choice = choice;
    return s;
}

const std::string kRemove = "/C r /O out.log /T \\tmp /N Db /U sa /W pw";

INSTANTIATE_TEST_SUITE_P(
    CommandLines, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"Empty", "", {}, false},
        CommandLineCase{"NoSlashNamesNoSwitchOnItsOwn", "ca", ChoiceOnly("a"), false},
        CommandLineCase{"CompleteAdd", Add(), AddSettings(), true},
        CommandLineCase{"ChoiceAloneUpperCase", "/c A", ChoiceOnly("a"), false},
        CommandLineCase{"NoBlankAfterTheLetter", "/Ca/TC:\\Temp/IInputFile.sql/OOutputFile.log/NMyDatabase"
                                                 "/PC:\\MyFolder/D100/L30/Usa/Wzq",
                        AddSettings(), true},
        CommandLineCase{"TextBeforeTheFirstSlashIsAPiece",
                        "ca /T C:\\Temp /I InputFile.sql /O OutputFile.log /N MyDatabase /P C:\\MyFolder "
                        "/D 100 /L 30 /U sa /W zq",
                        AddSettings(), true},
        CommandLineCase{"ChoiceAdd", Add("/C add"), AddSettingsWith([](RunSettingsRecord& s) { s.Choice = "add"; }), false},
        CommandLineCase{"ChoiceWord", Add("/Choice a"), AddSettingsWith([](RunSettingsRecord& s) { s.Choice = "hoice a"; }), false},
        CommandLineCase{"TabAfterChoiceStays", Add("/C a\t"), AddSettingsWith([](RunSettingsRecord& s) { s.Choice = "a\t"; }), false},
        CommandLineCase{"SlashInAValueCutsIt", Add("/P D:/Data"),
                        AddSettingsWith([](RunSettingsRecord& s) {
                            s.DatabasePath = "D:";
                            s.PrimaryFileSize = "ata";
                        }),
                        true},
        CommandLineCase{"InnerBlanksStayOuterGo", Add("/N  My Database  /P D:\\Data"),
                        AddSettingsWith([](RunSettingsRecord& s) {
                            s.DatabaseName = "My Database";
                            s.DatabasePath = "D:\\Data";
                        }),
                        true},
        CommandLineCase{"OnlyBlanksAreTrimmed", Add("/N \tDb\v\r\n "),
                        AddSettingsWith([](RunSettingsRecord& s) { s.DatabaseName = "\tDb\v\r\n"; }), true},
        CommandLineCase{"QuotesStay", Add("/I \"C:\\My Scripts\\in.sql\""),
                        AddSettingsWith([](RunSettingsRecord& s) { s.InputFile = "\"C:\\My Scripts\\in.sql\""; }), true},
        CommandLineCase{"LaterValueWins", Add("/N first /N second"),
                        AddSettingsWith([](RunSettingsRecord& s) { s.DatabaseName = "second"; }), true},
        CommandLineCase{"LaterEmptyValueEmpties", Add("/N first /N"),
                        AddSettingsWith([](RunSettingsRecord& s) { s.DatabaseName = ""; }), false},
        CommandLineCase{"LowerCaseLettersValuesKeepCase", Add("/n MyDb /u Admin"),
                        AddSettingsWith([](RunSettingsRecord& s) {
                            s.DatabaseName = "MyDb";
                            s.UserName = "Admin";
                        }),
                        true},
        CommandLineCase{"ChoiceIsLowerCasedAllOfIt", Add("/C ADD"), AddSettingsWith([](RunSettingsRecord& s) { s.Choice = "add"; }), false},
        CommandLineCase{"UnknownSwitchesIgnored", Add("/X 1 /Q /9 /:x"), AddSettings(), true},
        CommandLineCase{"BlankBeforeTheLetterIgnored", Add("/ N other"), AddSettings(), true},
        CommandLineCase{"NonAsciiFirstCharacterIgnored", Add("/\xC3\xA9 x /\xFF" "N y"), AddSettings(), true},
        CommandLineCase{"AddMissingOnlyLogSize", "/C a /T C:\\Temp /I InputFile.sql /O OutputFile.log /N MyDatabase "
                                                 "/P C:\\MyFolder /D 100 /U sa /W zq",
                        AddSettingsWith([](RunSettingsRecord& s) { s.LogFileSize = ""; }), false},
        CommandLineCase{"AddBlankPassword", Add("/W   "), AddSettingsWith([](RunSettingsRecord& s) { s.Password = ""; }), false},
        CommandLineCase{"RemoveWithItsFive", kRemove, RemoveSettings(), true},
        CommandLineCase{"RemoveWithoutTempFolder", "/C r /O out.log /N Db /U sa /W pw",
                        [] {
                            RunSettingsRecord s = RemoveSettings();
                            s.TempFolder = "";
                            return s;
                        }(),
                        false},
        CommandLineCase{"RemoveWithoutPassword", "/C R /O out.log /T \\tmp /N Db /U sa",
                        [] {
                            RunSettingsRecord s = RemoveSettings();
                            s.Password = "";
                            return s;
                        }(),
                        false},
        CommandLineCase{"AddChoiceWithRemoveSwitchesOnly", "/C a /O out.log /T \\tmp /N Db /U sa /W pw",
                        [] {
                            RunSettingsRecord s = RemoveSettings();
                            s.Choice = "a";
                            return s;
                        }(),
                        false},
        CommandLineCase{"OtherChoice", Add("/C x"), AddSettingsWith([](RunSettingsRecord& s) { s.Choice = "x"; }), false}),
    [](const ::testing::TestParamInfo<CommandLineCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace modTalmerin
