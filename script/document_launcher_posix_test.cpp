// The launcher on the machine's own process start (POSIX).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/test_folder_fake.h"
#include "script/document_launcher.h"

namespace modShell {
namespace {

namespace fs = std::filesystem;

// The machine's own shell stand-in: a program found by its bare name on the
// search path gets the parameter text as Windows arguments.
class SystemShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = getenv("PATH");
        // Copied into a string at once, since the setenv below may invalidate the storage getenv
        // points to.
        savedPath_ = path ? path : "";
        // The test's folder becomes the whole search path, which is why the probe script has to
        // call mv by its full path.
        setenv("PATH", root_.c_str(), 1);
    }
    void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }

    platform::TestFolder folder_{"talmerin-shell"};
    // Initialized from folder_, which must stay declared above it.
    fs::path root_ = folder_.Path();
    std::string savedPath_;
};

TEST_F(SystemShellTest, StartsAProgramByNameWithItsArguments) {
    const fs::path program = root_ / "talmerin-argv-probe";
    // Each argument is written with a NUL after it, under a temporary name first; the rename makes
    // the .args file appear only once it is complete.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$0.tmp\" && /bin/mv \"$0.tmp\" \"$0.args\"\n";
    fs::permissions(program, fs::perms::owner_all);
    const std::int16_t printFlag = 0;
    std::int16_t showMode = 0;

    EXPECT_GT(
        ShellDocument("talmerin-argv-probe", R"(/d "My Db" /P "pa\"ss\\" /i "C:\My Setup\a.sql")", printFlag, showMode),
        32);

    const fs::path args = root_ / "talmerin-argv-probe.args";
    // The program may still be running when the launch returns, so its file is awaited for up to
    // 3000 x 10 ms, about 30 seconds.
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
    // Show mode 0 becomes 1 in the caller's variable even though nothing was started.
    EXPECT_EQ(showMode, 1);
}

TEST_F(SystemShellTest, PrintingHasNoProgramHere) {
    const std::int16_t printFlag = -1;
    std::int16_t showMode = 0;
    EXPECT_EQ(ShellDocument("/etc/hostname", "", printFlag, showMode), 31);
}

}  // namespace
}  // namespace modShell
