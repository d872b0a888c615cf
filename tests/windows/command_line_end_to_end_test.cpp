// talmerin.exe under wine, started with command lines written whole in
// UTF-16: the password taken off what other processes see, a lone surrogate
// refused, a switch right after the quoted program name.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "app/entry.h"
#include "platform/wide_text_win32.h"
#include "tests/windows/other_process.h"
#include "tests/windows/windows_run.h"

namespace windowsrun {
namespace {

using testsupport::SystemBox;

class CommandLineRun : public WindowsRun {
protected:
    void SetUp() override {
        WindowsRun::SetUp();
        for (const char* name : {"My Db", "Old Db", "x\xEF\xBF\xBDy"}) {
            if (!IsSkipped() && DatabaseExists(name)) Query("master", "DROP DATABASE [" + std::string(name) + "]");
        }
    }

    std::wstring ProgramName() const { return L"\"" + platform::Wide(Path("bin\\talmerin.exe")) + L"\""; }
    std::string RemoveSwitches(const std::string& database) const {
        return "/C r /T " + Path("") + " /O " + Path("setup.log") + " /N " + database + " /U " + server.login() +
               " /W " + server.password();
    }

    // Waits until the run shows its box (true) or ends without one.
    static bool BoxComesUp(const OtherProcess& run) {
        while (FindWindowW(L"#32770", L"Talmerin") == nullptr) {
            if (run.Ended(20)) return false;
        }
        return true;
    }

    // Answers the boxes until the run has ended; what they were.
    static std::vector<SystemBox> Finish(const OtherProcess& run, int button) {
        std::vector<SystemBox> boxes;
        while (!run.Ended(20)) {
            if (std::optional<SystemBox> box = testsupport::AnswerSystemBox(button)) boxes.push_back(*box);
        }
        DWORD status = 1;
        GetExitCodeProcess(run.handle(), &status);
        EXPECT_EQ(status, 0U);
        return boxes;
    }
};

// The command line with each stretch between "<" and ">" as it is given,
// and as other processes see it once the tool has read it: a "*" for each
// UTF-16 unit of the stretch.
std::wstring Given(const std::string& marked) {
    std::string plain;
    for (char c : marked) {
        if (c != '<' && c != '>') plain += c;
    }
    return platform::Wide(plain);
}

std::wstring Seen(const std::string& marked) {
    std::wstring seen;
    std::size_t from = 0;
    for (std::size_t open = marked.find('<'); open != std::string::npos; open = marked.find('<', from)) {
        const std::size_t close = marked.find('>', open);
        seen += platform::Wide(marked.substr(from, open - from));
        seen.append(platform::Wide(marked.substr(open + 1, close - open - 1)).size(), L'*');
        from = close + 1;
    }
    return seen + platform::Wide(marked.substr(from));
}

// The tool waits at the drop question while its command line is read.
TEST_F(CommandLineRun, EveryPasswordLeavesTheCommandLineOthersSee) {
    const std::vector<std::string> passwords = {
        "<first> /W <zweites>",                                          // two values before the one used
        "<p\xC3\xA4ssw\xC3\xB6rd> /W <\xE6\x97\xA5\xF0\x9F\x94\x91 x>",  // characters of two and four bytes
    };
    ASSERT_TRUE(Query("master", "CREATE DATABASE [My Db]").ok);
    for (const std::string& more : passwords) {
        const std::string marked = "/C a /T " + Path("") + " /I " + Path("setup.sql") + " /O " + Path("setup.log") +
                                   " /N My Db /P C:\\Data /D 10 /L 5 /W " + more + " /U " + server.login() + " /W <" +
                                   server.password() + "> /U " + server.login();
        OtherProcess run(folder.file("bin/talmerin.exe"), ProgramName() + L" " + Given(marked));
        ASSERT_TRUE(BoxComesUp(run)) << "the run ended before its question";
        const std::wstring seen = CommandLineOf(run.handle());
        const std::vector<SystemBox> boxes = Finish(run, IDNO);

        EXPECT_EQ(platform::Utf8(seen), platform::Utf8(ProgramName() + L" " + Seen(marked)));
        ASSERT_EQ(boxes.size(), 1U);
        EXPECT_NE(boxes[0].text.find("already exists"), std::string::npos) << boxes[0].text;
    }
}

// Read as U+FFFD, the name would be that of another database. The box may
// stay for ever: the password has left the command line before it shows.
TEST_F(CommandLineRun, ALoneSurrogateIsRefusedBeforeAnythingIsDone) {
    ASSERT_TRUE(Query("master", "CREATE DATABASE [x\xEF\xBF\xBDy]").ok);
    testsupport::WriteFile(MarkerPath(), "1\r\n");  // an earlier run's
    std::wstring line = ProgramName() + L" " + platform::Wide(RemoveSwitches("x?y"));
    line[line.find(L"x?y") + 1] = static_cast<wchar_t>(0xD800);

    OtherProcess run(folder.file("bin/talmerin.exe"), line);
    ASSERT_TRUE(BoxComesUp(run)) << "the run ended before its box";
    std::wstring seen = CommandLineOf(run.handle());
    const std::vector<SystemBox> boxes = Finish(run, IDOK);

    std::wstring expected = line;
    const std::size_t password = expected.rfind(platform::Wide(server.password()));
    expected.replace(password, platform::Wide(server.password()).size(),
                     std::wstring(platform::Wide(server.password()).size(), L'*'));
    EXPECT_TRUE(seen == expected) << platform::Utf8(seen);

    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_EQ(boxes[0].text, modTalmerin::kUnreadableCommandLineText);
    EXPECT_EQ(boxes[0].buttons, std::vector<int>{IDOK});
    EXPECT_TRUE(DatabaseExists("x\xEF\xBF\xBDy"));
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
    EXPECT_FALSE(testsupport::FileExists(folder.file("setup.log")));
}

TEST_F(CommandLineRun, ASwitchMayFollowTheQuotedProgramNameAtOnce) {
    for (const wchar_t* between : {L"", L"  "}) {
        ASSERT_TRUE(Query("master", "CREATE DATABASE [Old Db]").ok);
        std::filesystem::remove(MarkerPath());

        OtherProcess run(folder.file("bin/talmerin.exe"),
                         ProgramName() + between + platform::Wide(RemoveSwitches("Old Db")));
        const std::vector<SystemBox> boxes = Finish(run, IDOK);

        EXPECT_TRUE(boxes.empty()) << boxes[0].text;
        EXPECT_FALSE(DatabaseExists("Old Db"));
        EXPECT_EQ(testsupport::ReadFile(MarkerPath()), "1\r\n");
    }
}

}  // namespace
}  // namespace windowsrun
