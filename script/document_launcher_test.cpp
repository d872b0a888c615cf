#include "script/document_launcher.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/failure.h"
#include "platform/process_starter_fake.h"
#include "platform/services.h"
#include "platform/test_folder_fake.h"

namespace modShell {
namespace {

namespace fs = std::filesystem;

struct Launch {
    std::int16_t printFlag;
    std::int16_t showMode;
    const char* verb;
    std::int16_t shown;  // what the shell gets and the caller's variable holds
};

// Names the case in test output, instead of its bytes.
void PrintTo(const Launch& c, std::ostream* os) { *os << "print flag " << c.printFlag << ", show mode " << c.showMode; }

class ShellDocumentTest : public ::testing::TestWithParam<Launch> {
protected:
    void SetUp() override { platform::Current().processes = &starter_; }
    platform::ScopedServices services_;
    platform::FakeProcessStarter starter_;
};

TEST_P(ShellDocumentTest, HandsTheVerbAndShowModeToTheShell) {
    const Launch& launch = GetParam();
    std::int16_t showMode = launch.showMode;
    starter_.result = 33;

    EXPECT_EQ(ShellDocument("isqlw", "/d x", launch.printFlag, showMode), 33);

    EXPECT_EQ(showMode, launch.shown);
    ASSERT_EQ(starter_.Requests().size(), 1u);
    const platform::StartRequest& request = starter_.Requests()[0];
    EXPECT_EQ(request.verb, launch.verb);
    EXPECT_EQ(request.file, "isqlw");
    EXPECT_EQ(request.parameters, "/d x");
    EXPECT_EQ(request.showCommand, launch.shown);
}

INSTANTIATE_TEST_SUITE_P(Rules, ShellDocumentTest,
                         ::testing::Values(Launch{0, 0, "Open", 1}, Launch{0, 3, "Open", 3}, Launch{0, -2, "Open", -2},
                                           Launch{1, 0, "Print", 1}, Launch{-1, 7, "Print", 7}));

TEST(ShellDocumentFailure, AFailedLaunchIsZeroAndTheShowModeStillOne) {
    platform::ScopedServices services;
    platform::FakeProcessStarter starter;
    platform::Current().processes = &starter;
    const std::int16_t printFlag = 0;
    for (auto fail : std::vector<std::function<void()>>{[] { throw modTalmerin::Failure(53, "no shell"); },
                                                        [] { throw std::bad_alloc(); }, [] { throw 1; }}) {
        starter.onStart = [&](const platform::StartRequest&) { fail(); };
        std::int16_t showMode = 0;
        EXPECT_EQ(ShellDocument("isqlw", "", printFlag, showMode), 0);
        EXPECT_EQ(showMode, 1);
    }
}

TEST(ShellDocumentFailure, TheShellsOwnCodeComesBackUnchanged) {
    platform::ScopedServices services;
    platform::FakeProcessStarter starter;
    platform::Current().processes = &starter;
    const std::int16_t printFlag = 0;
    for (std::int32_t code : {2, 5, 31, 32, 0}) {
        starter.result = code;
        std::int16_t showMode = 1;
        EXPECT_EQ(ShellDocument("isqlw", "", printFlag, showMode), code);
    }
}

// The machine's own shell stand-in: a program found by its bare name on the
// search path gets the parameter text as Windows arguments.
class SystemShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = getenv("PATH");
        savedPath_ = path ? path : "";
        setenv("PATH", root_.c_str(), 1);
    }
    void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }

    platform::TestFolder folder_{"talmerin-shell"};
    fs::path root_ = folder_.Path();
    std::string savedPath_;
};

TEST_F(SystemShellTest, StartsAProgramByNameWithItsArguments) {
    const fs::path program = root_ / "talmerin-argv-probe";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$0.tmp\" && /bin/mv \"$0.tmp\" \"$0.args\"\n";
    fs::permissions(program, fs::perms::owner_all);
    const std::int16_t printFlag = 0;
    std::int16_t showMode = 0;

    EXPECT_GT(
        ShellDocument("talmerin-argv-probe", R"(/d "My Db" /P "pa\"ss\\" /i "C:\My Setup\a.sql")", printFlag, showMode),
        32);

    const fs::path args = root_ / "talmerin-argv-probe.args";
    for (int i = 0; i < 3000 && !fs::exists(args); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(args, std::ios::binary);
    const std::string received((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    for (std::size_t begin = 0, end; (end = received.find('\0', begin)) != std::string::npos; begin = end + 1) {
        arguments.push_back(received.substr(begin, end - begin));
    }
    EXPECT_EQ(arguments, (std::vector<std::string>{"/d", "My Db", "/P", "pa\"ss\\", "/i", "C:\\My Setup\\a.sql"}));
}

TEST_F(SystemShellTest, AProgramThatIsNowhereIsNotFound) {
    const std::int16_t printFlag = 0;
    std::int16_t showMode = 0;
    EXPECT_EQ(ShellDocument("talmerin-no-such-program", "", printFlag, showMode), 2);
    EXPECT_EQ(showMode, 1);
}

TEST_F(SystemShellTest, PrintingHasNoProgramHere) {
    const std::int16_t printFlag = -1;
    std::int16_t showMode = 0;
    EXPECT_EQ(ShellDocument("/etc/hostname", "", printFlag, showMode), 31);
}

}  // namespace
}  // namespace modShell
