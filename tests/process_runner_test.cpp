// The harness's child processes: whatever a run starts ends with it, also
// what escapes its process group and session, and also when the run is ended
// at its time limit. The folders of a test program killed outright go at the
// next test program's start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_folder.h"
#include "tests/support/standin_harness.h"

namespace {

// Whether process `pid` has ended: gone, or a zombie that its new parent
// (init) has not reaped yet.
bool Ended(int pid) {
    for (int i = 0; i < 200; ++i) {
        if (kill(pid, 0) != 0 && errno == ESRCH) return true;
        const std::string stat = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t name = stat.rfind(')');
        if (name != std::string::npos && stat.compare(name, 3, ") Z") == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct LeftoverCase {
    const char* name;
    std::string script;  // prints the pid of what it leaves
    int timeoutSeconds;
    int withinSeconds;  // how long the run may take at most
};

// Names the case in test output, instead of its bytes.
void PrintTo(const LeftoverCase& c, std::ostream* os) { *os << c.name; }

class RunLeftovers : public ::testing::TestWithParam<LeftoverCase> {};

TEST_P(RunLeftovers, AreEndedWithTheRun) {
    testsupport::ProcessRun run;
    run.argv = {"/bin/sh", "-c", GetParam().script};
    run.timeoutSeconds = GetParam().timeoutSeconds;
    const auto start = std::chrono::steady_clock::now();
    const testsupport::ProcessResult result = testsupport::RunProcess(run);
    // Not held until what it left ends.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(GetParam().withinSeconds));
    const int left = std::stoi(result.out);
    ASSERT_GT(left, 0) << result.out;
    const bool ended = Ended(left);
    EXPECT_TRUE(ended) << "process " << left << " outlived its run";
    if (!ended) kill(left, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Runs, RunLeftovers,
                         ::testing::Values(
                             // A program in a session of its own, its output elsewhere: the run
                             // ends at once and leaves it.
                             LeftoverCase{"AfterTheRunEnds", "setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $!",
                                          60, 5},
                             // The same, holding the run's output open.
                             LeftoverCase{"HoldingTheRunsOutput", "setsid sleep 300 & echo $!", 60, 5},
                             // A run ended at its time limit, and what it started.
                             LeftoverCase{"AtTheTimeLimit", "setsid sleep 8 & echo $!; exec sleep 300", 1, 5}),
                         [](const ::testing::TestParamInfo<LeftoverCase>& p) { return std::string(p.param.name); });

namespace fs = std::filesystem;

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// A test program killed outright leaves its folders: the next test program's
// start removes them, with the links inside them (their targets kept), and
// nothing that only looks like them.
TEST(ProgramFolders, OfAKilledTestProgramGoAtTheNextStart) {
    // The children's temporary folder, which no other test program clears.
    const testsupport::TempFolder temporary("talmerin-tmp");
    const std::string& base = temporary.path();
    testsupport::ProcessRun hold;
    hold.argv = {TALMERIN_HELD_FOLDER_PATH, "hold"};
    hold.environment = {{"TMPDIR", base}};
    hold.timeoutSeconds = 1;
    const testsupport::ProcessResult held = testsupport::RunProcess(hold);
    ASSERT_EQ(held.signal, SIGKILL) << held.err;
    const fs::path left = held.out.substr(0, held.out.find('\n'));
    const fs::path ownFolder = left.parent_path();
    ASSERT_TRUE(fs::is_directory(left)) << held.out;
    ASSERT_EQ(ownFolder.parent_path(), base);
    // Its name: "talmerin-tests-" and six letters or digits, as other
    // programs' folders are named.
    const std::string name = ownFolder.filename();
    const std::string prefix = "talmerin-tests-";
    ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
    const std::string ended = prefix + "linked";

    fs::create_directory(base + "/outside");
    testsupport::WriteFile(base + "/outside/kept", "kept");
    fs::create_directory_symlink(base + "/outside", left / "link");
    fs::create_directory(left / "sealed");
    testsupport::WriteFile((left / "sealed" / "file").string(), "x");
    fs::permissions(left / "sealed", fs::perms::owner_read | fs::perms::owner_exec);

    int running = -1;  // the lock of a running program's folder
    struct LookAlike {
        const char* name;
        std::string entry;
        std::function<void(const std::string&)> make;
    };
    std::vector<LookAlike> lookAlikes = {
        {"LinkToAFolder", ended,
         [&](const std::string& path) { fs::create_directory_symlink(base + "/outside", path); }},
        {"File", name + "0", [](const std::string& path) { testsupport::WriteFile(path, "x"); }},
        {"NameWithMore", name + "x", [](const std::string& path) { fs::create_directory(path); }},
        {"NameWithoutItsEnd", name.substr(0, name.size() - 1),
         [](const std::string& path) { fs::create_directory(path); }},
        // A program that runs holds its folder's lock: here this test does.
        {"RunningProgram", prefix + "runs00",
         [&running](const std::string& path) {
             fs::create_directory(path);
             running = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             ASSERT_EQ(flock(running, LOCK_EX | LOCK_NB), 0);
         }},
    };
    // Another user's folder can be made only by the superuser.
    if (geteuid() == 0) {
        lookAlikes.push_back({"AnotherUsers", prefix + "others", [](const std::string& path) {
                                  fs::create_directory(path);
                                  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
                              }});
    }
    std::set<std::string> kept = {"outside"};
    for (const LookAlike& l : lookAlikes) {
        SCOPED_TRACE(l.name);
        l.make(base + "/" + l.entry);
        kept.insert(l.entry);
    }

    testsupport::ProcessRun start;
    start.argv = {TALMERIN_HELD_FOLDER_PATH, "start"};
    start.environment = hold.environment;
    const testsupport::ProcessResult started = testsupport::RunProcess(start);
    ASSERT_EQ(started.exitStatus, 0) << started.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(ownFolder)));
    EXPECT_EQ(Names(base), kept);
    EXPECT_EQ(testsupport::ReadFile(base + "/outside/kept"), "kept");
    EXPECT_TRUE(fs::is_symlink(base + "/" + ended));
    close(running);
}

// A test program in a pid namespace of its own sees other process ids than
// those outside it: whether another test program runs is told by the lock
// it holds on its folder, never by an id, so the folder of a live program
// stays, whichever side of the namespace either is on.
TEST(ProgramFolders, OfALiveTestProgramStayWhateverItsPidNamespace) {
    if (geteuid() != 0 || !testsupport::FileExists("/usr/bin/unshare")) {
        GTEST_SKIP() << "needs root and unshare for a pid namespace";
    }
    const testsupport::TempFolder temporary("talmerin-tmp");
    const std::string& base = temporary.path();
    const auto inNamespace = [](std::vector<std::string> argv) {
        argv.insert(argv.begin(), {"/usr/bin/unshare", "--pid", "--fork", "--kill-child"});
        return argv;
    };
    for (const bool holderInside : {false, true}) {
        SCOPED_TRACE(holderInside ? "the live program in a pid namespace" : "the starting program in one");
        testsupport::ProcessRun hold;
        hold.argv = {TALMERIN_HELD_FOLDER_PATH, "hold"};
        if (holderInside) hold.argv = inNamespace(hold.argv);
        hold.environment = {{"TMPDIR", base}};
        hold.timeoutSeconds = 5;
        testsupport::ProcessResult held;
        std::thread holder([&] { held = testsupport::RunProcess(hold); });
        // The live program's own folder, once it has made its temporary one.
        fs::path live;
        for (int i = 0; i < 400 && live.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::error_code ec;
            for (const fs::directory_entry& entry : fs::directory_iterator(base, ec)) {
                if (entry.path().filename().string().rfind("talmerin-tests-", 0) == 0 &&
                    !fs::is_empty(entry.path(), ec)) {
                    live = entry.path();
                }
            }
        }
        EXPECT_FALSE(live.empty());

        testsupport::ProcessRun start;
        start.argv = {TALMERIN_HELD_FOLDER_PATH, "start"};
        if (!holderInside) start.argv = inNamespace(start.argv);
        start.environment = hold.environment;
        const testsupport::ProcessResult started = testsupport::RunProcess(start);

        EXPECT_EQ(started.exitStatus, 0) << started.err;
        EXPECT_TRUE(!live.empty() && fs::is_directory(live)) << "a live program's folder was removed: " << live;
        holder.join();
        EXPECT_EQ(held.signal, SIGKILL) << held.err;
        // Killed outright, it left its folder: the next start removes it.
        const testsupport::ProcessResult next = testsupport::RunProcess(start);
        EXPECT_EQ(next.exitStatus, 0) << next.err;
        EXPECT_FALSE(fs::exists(live)) << live;
    }
}

}  // namespace
