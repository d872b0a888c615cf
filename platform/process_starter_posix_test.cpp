/*
 * Runs real shell scripts through the system's starter and checks what they saw, what Start
 * answered and what was left behind. A script finds the test's folder from its own path, so its
 * reports, and the file that ends the waiter, lie beside it. The started programs are not children
 * of the test, which therefore learns about them from those files or from the StartedProgram it
 * takes.
 */
#include "platform/process_starter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/test_folder_fake.h"
#include "platform/windows_command_line.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A program that reports how it was started: its arguments (NUL-separated),
// its standard streams, its parent and session, its folder, and whether the
// descriptor named by LEAK_CHECK_FD reached it. The report appears whole.
constexpr const char* kReporter = R"sh(#!/bin/sh
out="$(dirname "$0")/report"
streams="$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)"
{
  printf '%s\0' "$@" > "$out.args"
  echo "$streams"
  cut -d' ' -f4,6 /proc/$$/stat
  pwd
  if [ -e /proc/$$/fd/$LEAK_CHECK_FD ]; then echo inherited; else echo closed; fi
} > "$out.tmp"
mv "$out.tmp" "$out"
)sh";

class ProcessStarterTest : public ::testing::Test {
protected:
    std::string Put(const std::string& name, const std::string& content, fs::perms permissions = fs::perms::owner_all) {
        const fs::path file = root_ / name;
        // The temporary stream closes at the end of this statement; a file still open for writing
        // may be refused at exec with ETXTBSY.
        std::ofstream(file, std::ios::binary) << content;
        fs::permissions(file, permissions);
        return file.string();
    }

    // Waits for the started program's report; the test fails on its own
    // when the program never runs.
    std::vector<std::string> ReportLines() {
        const fs::path report = root_ / "report";
        // At most 3000 pauses of 10 ms, about 30 seconds; after that the report cannot be opened
        // and the list comes back empty.
        for (int i = 0; i < 3000 && !fs::exists(report); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(report);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Call ReportLines first: the script writes its arguments before it renames the report into
    // place, so they are complete once the report exists.
    std::vector<std::string> ReportedArguments() {
        std::ifstream in(root_ / "report.args", std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        std::vector<std::string> arguments;
        std::string text = all.str();
        // Each argument ends in a NUL, so empty ones count too: "a", NUL, NUL gives "a" and "".
        for (std::size_t begin = 0, end; (end = text.find('\0', begin)) != std::string::npos; begin = end + 1) {
            arguments.push_back(text.substr(begin, end - begin));
        }
        return arguments;
    }

    // Must stay declared before root_, which is initialised from it.
    TestFolder folder_{"talmerin-start"};
    fs::path root_ = folder_.Path();
};

TEST_F(ProcessStarterTest, StartsTheProgramDetachedWithTheWindowsArguments) {
    const std::string program = Put("reporter", kReporter);
    // Values that quoting can spoil: a space, a tab, a quote, an empty argument, and backslashes
    // at the end.
    const std::vector<std::string> values = {"/d", "My Db", "/P", "pa\"ss\\", "", "tab\there", "C:\\Temp\\"};
    std::string parameters;
    for (const std::string& value : values) parameters += (parameters.empty() ? "" : " ") + QuoteWindowsArgument(value);

    const int leaked = open("/dev/null", O_RDONLY);  // without close-on-exec
    ASSERT_GE(leaked, 0);
    setenv("LEAK_CHECK_FD", std::to_string(leaked).c_str(), 1);
    const std::int32_t result = SystemProcessStarter().Start("Open", WindowsPath(program), parameters, 1);
    close(leaked);
    EXPECT_GT(result, 32);

    // Nothing is left to reap: the process in between has been waited for
    // and the program itself is not our child.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    const std::vector<std::string> lines = ReportLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "/dev/null");
    EXPECT_EQ(lines[1], "/dev/null");
    EXPECT_EQ(lines[2], "/dev/null");
    // Fields 4 and 6 of the stat line are the parent's process id and the session id.
    std::istringstream parentAndSession(lines[3]);
    long parent = 0, session = 0;
    parentAndSession >> parent >> session;
    EXPECT_NE(parent, getpid());
    // The process in between calls setsid before it forks the program, so the session is a new
    // one.
    EXPECT_NE(session, getsid(0));
    EXPECT_EQ(lines[4], fs::current_path().string());
    EXPECT_EQ(lines[5], "closed");
    EXPECT_EQ(ReportedArguments(), values);
}

TEST_F(ProcessStarterTest, VerbsOtherThanOpenHaveNoProgram) {
    const std::string program = Put("reporter", kReporter);
    // The verb is refused before the file is looked up, so even a runnable program gives 31.
    EXPECT_EQ(SystemProcessStarter().Start("Print", program, "", 1), 31);
    EXPECT_EQ(SystemProcessStarter().Start("print", program, "", 1), 31);
    EXPECT_EQ(SystemProcessStarter().Start("Edit", program, "", 1), 31);
    EXPECT_FALSE(fs::exists(root_ / "report.args"));
}

TEST_F(ProcessStarterTest, TheVerbIsReadWithoutRegardToCase) {
    const std::string program = Put("reporter", kReporter);
    EXPECT_GT(SystemProcessStarter().Start("open", program, "x", 1), 32);
    ReportLines();
    EXPECT_EQ(ReportedArguments(), std::vector<std::string>{"x"});
}

// The program waits for a file to appear, so that the test says when it ends.
constexpr const char* kWaiter = R"sh(#!/bin/sh
while [ ! -e "$(dirname "$0")/go" ]; do sleep 0.01; done
)sh";

TEST_F(ProcessStarterTest, TheEndOfTheStartedProgramCanBeWaitedFor) {
    using namespace std::chrono_literals;
    const std::string program = Put("waiter", kWaiter);
    ProcessStarter& starter = SystemProcessStarter();
    ASSERT_GT(starter.Start("Open", program, "", 1), 32);
    const std::unique_ptr<StartedProgram> started = starter.TakeStartedProgram();
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(starter.TakeStartedProgram(), nullptr) << "handed over once";

    const auto before = std::chrono::steady_clock::now();
    // No "go" file exists yet, so the script is still looping and the wait must use up its whole
    // timeout.
    EXPECT_FALSE(started->WaitForEnd(200ms));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 200ms);

    // Creating the file ends the script's loop at its next look.
    std::ofstream(root_ / "go") << "";
    const auto released = std::chrono::steady_clock::now();
    EXPECT_TRUE(started->WaitForEnd(60s));
    EXPECT_LT(std::chrono::steady_clock::now() - released, 10s);
    // The process descriptor stays readable after the end, so even a wait of zero reports it.
    EXPECT_TRUE(started->WaitForEnd(0ms)) << "an end that came before the wait";

    // The program was handed to init; nothing of it is ours to reap.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(ProcessStarterTest, AStartThatFailedLeavesNothingToWaitFor) {
    const std::string program = Put("waiter", kWaiter);
    ProcessStarter& starter = SystemProcessStarter();
    ASSERT_GT(starter.Start("Open", program, "", 1), 32);
    // Start drops the program it holds before it tries the next one, so the first waiter cannot be
    // mistaken for the failed start.
    EXPECT_EQ(starter.Start("Open", (root_ / "missing").string(), "", 1), 2);
    EXPECT_EQ(starter.TakeStartedProgram(), nullptr);
    // Here a new process did exist for a moment, but its exec failed with ENOEXEC, so any
    // descriptor taken for it is closed, not handed over.
    EXPECT_EQ(starter.Start("Open", Put("text", "no interpreter line\n"), "", 1), 11);
    EXPECT_EQ(starter.TakeStartedProgram(), nullptr);
    // Lets the first waiter, still running, leave its loop.
    std::ofstream(root_ / "go") << "";
}

// A start that must be refused, with the code expected; null content means that the file is not
// created.
struct Refusal {
    const char* name;
    const char* content;
    fs::perms permissions;
    std::int32_t result;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

// Takes WithParamInterface, not TestWithParam, because ProcessStarterTest already brings in the
// one ::testing::Test base a fixture may have.
class ProcessStarterRefusalTest : public ProcessStarterTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ProcessStarterRefusalTest, AProgramThatCannotRunGivesTheShellsCode) {
    const Refusal& refusal = GetParam();
    const std::string program =
        refusal.content ? Put("program", refusal.content, refusal.permissions) : (root_ / "program").string();
    EXPECT_EQ(SystemProcessStarter().Start("Open", program, "a b", 1), refusal.result);
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// The last two fail only in the new process, at its exec: the answer comes
// back through the report pipe.
INSTANTIATE_TEST_SUITE_P(
    Codes, ProcessStarterRefusalTest,
    ::testing::Values(Refusal{"Missing", nullptr, fs::perms::none, 2},
                      Refusal{"NotExecutable", "#!/bin/sh\n", fs::perms::owner_read | fs::perms::owner_write, 5},
                      Refusal{"MissingInterpreter", "#!/nonexistent/interpreter\n", fs::perms::owner_all, 2},
                      Refusal{"NoKnownFormat", "plain text, no interpreter line\n", fs::perms::owner_all, 11}),
    [](const ::testing::TestParamInfo<Refusal>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace platform
