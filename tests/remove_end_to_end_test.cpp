// The built talmerin against the stand-in: remove from end to end, and the
// drop question of add answered by the end of input.
//
// The kill log lives at the fixed root path "c:\Talmerin.log", which is
// /Talmerin.log here. So that no run touches the machine's real root, each
// run happens in a private mount namespace, inside a root folder of its own
// that shows the machine's system folders and its temporary folder through
// bind mounts. The program itself is copied into the test's folder, so that
// its completion marker lands there too.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/standin_harness.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ClientSession;

// sp_who gives the host name as the server keeps it, in 128 characters; the
// kill log takes it untrimmed.
std::string Host(std::string name) {
    name.resize(128, ' ');
    return name;
}

// A Windows path for a native one, as the tool reads its switches.
std::string Windows(const std::string& native) {
    std::string path = native;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

class TalmerinRun : public testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::FileExists(testsupport::TalmerinProgram())) GTEST_SKIP() << "talmerin is not built";
        if (geteuid() != 0 || !testsupport::FileExists("/usr/bin/unshare")) {
            GTEST_SKIP() << "needs root and unshare for a private mount namespace";
        }
        // The server's own folder for databases made without file clauses.
        if (!server.isReal()) fs::create_directories(server.serverPath("C:\\var\\opt\\mssql\\data"));
        fs::create_directories(folder.file("bin"));
        fs::copy_file(testsupport::TalmerinProgram(), Program());
        MakeRoot();
    }

    // The bind mounts belong to the private namespace alone; were one seen
    // here, removing the folder would reach into the machine's own files.
    void TearDown() override {
        for (const std::string& bind : binds) {
            std::error_code ec;
            if (!fs::is_empty(Root() + bind, ec) || ec) std::abort();
        }
    }

    std::string Program() const { return folder.file("bin/talmerin"); }
    std::string Root() const { return folder.file("root"); }
    std::string KillLog() const { return testsupport::ReadFile(Root() + "/Talmerin.log"); }
    std::string MarkerPath() const { return folder.file("bin/talmerin.scs"); }
    std::string OutputLogPath() const { return folder.file("output.log"); }

    // The private root: the system's top-level folders (links kept as
    // links), and the temporary folder at its own path.
    void MakeRoot() {
        fs::create_directories(Root());
        for (const char* name : {"bin", "sbin", "lib", "lib32", "lib64", "libx32", "usr", "etc", "dev", "proc"}) {
            const fs::path real = fs::path("/") / name;
            std::error_code ec;
            const fs::file_status status = fs::symlink_status(real, ec);
            if (ec || !fs::exists(status)) continue;
            if (fs::is_symlink(status)) {
                fs::create_symlink(fs::read_symlink(real), fs::path(Root()) / name);
            } else {
                fs::create_directories(fs::path(Root()) / name);
                binds.push_back(real.string());
            }
        }
        const std::string temporary = fs::path(folder.path()).parent_path().string();
        fs::create_directories(Root() + temporary);
        binds.push_back(temporary);
    }

    testsupport::ProcessResult Run(const std::vector<std::string>& arguments, const std::string& input = "") {
        std::string script = "set -e\n";
        for (const std::string& bind : binds) {
            script += "mount --rbind '" + bind + "' '" + Root() + bind + "'\n";
        }
        script += "exec chroot '" + Root() + "' \"$@\"\n";
        testsupport::ProcessRun run;
        run.argv = {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", script, "sh",
                    Program()};
        run.argv.insert(run.argv.end(), arguments.begin(), arguments.end());
        run.environment = server.clientEnvironment();
        run.stdinText = input;
        run.timeoutSeconds = 120;
        return testsupport::RunProcess(run);
    }

    void CreateDatabase(const std::string& bracketed) {
        ClientSession admin(server, "master", "admin");
        const auto result = admin.execute("CREATE DATABASE " + bracketed);
        ASSERT_TRUE(result.ok) << result.message;
    }

    bool DatabaseExists(const std::string& quoted) {
        ClientSession admin(server, "master", "admin");
        return !admin.execute("select name from sysdatabases where name = " + quoted).rows.empty();
    }

    std::vector<std::string> RemoveArguments(const std::string& name) const {
        return {"/C", "r",  "/T", Windows(folder.path()), "/O", Windows(OutputLogPath()),
                "/N", name, "/U", server.login(),         "/W", server.password()};
    }

    testsupport::TempFolder folder;
    testsupport::StandIn server;
    std::vector<std::string> binds;
};

TEST_F(TalmerinRun, RemoveEndsTheSessionsDropsAndLeavesTheMarker) {
    CreateDatabase("[MyDb]");
    ClientSession first(server, "MyDb", "hostA");
    ClientSession second(server, "MyDb", "hostB");
    ClientSession bystander(server, "master", "hostC");

    const testsupport::ProcessResult result = Run(RemoveArguments("MyDb"));

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(testsupport::ReadFile(MarkerPath()), "1\r\n");
    const std::string user = " User:" + server.login() + "\r\n";
    const bool firstListedFirst = first.spid() < second.spid();
    const std::string lineA = "Kill Process>DBName:MyDb Host:" + Host("hostA") + user;
    const std::string lineB = "Kill Process>DBName:MyDb Host:" + Host("hostB") + user;
    EXPECT_EQ(KillLog(), firstListedFirst ? lineA + lineB : lineB + lineA);
    EXPECT_FALSE(first.alive());
    EXPECT_FALSE(second.alive());
    EXPECT_TRUE(bystander.alive());
    EXPECT_FALSE(DatabaseExists("'MyDb'"));
    EXPECT_FALSE(testsupport::FileExists(OutputLogPath())) << "a remove that succeeds writes no output log";
}

TEST_F(TalmerinRun, RemoveAppendsToAKillLogOfEarlierRuns) {
    testsupport::WriteFile(Root() + "/Talmerin.log", "Kill Process>DBName:Old Host:h User:u\r\n");
    CreateDatabase("[O'Brien]");
    ClientSession user(server, "O'Brien", "hostA");

    const testsupport::ProcessResult result = Run(RemoveArguments("O'Brien"));

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(KillLog(),
              "Kill Process>DBName:Old Host:h User:u\r\n"
              "Kill Process>DBName:O'Brien Host:" +
                  Host("hostA") + " User:" + server.login() + "\r\n");
    EXPECT_TRUE(testsupport::FileExists(MarkerPath()));
    EXPECT_FALSE(DatabaseExists("'O''Brien'"));
}

TEST_F(TalmerinRun, RemoveOfAMissingDatabaseLeavesTheMarker) {
    const testsupport::ProcessResult result = Run(RemoveArguments("NoSuchDb"));

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(testsupport::ReadFile(MarkerPath()), "1\r\n");
    EXPECT_FALSE(testsupport::FileExists(Root() + "/Talmerin.log"));
}

TEST_F(TalmerinRun, RefusedLoginIsReportedWithoutMarker) {
    std::vector<std::string> arguments = RemoveArguments("MyDb");
    arguments.back() = "wrong";
    CreateDatabase("[MyDb]");

    const testsupport::ProcessResult result = Run(arguments);

    // The boxes appear on the terminal's error stream.
    EXPECT_NE(result.err.find("Login failed for user or General network error. Check your network documentation."),
              std::string::npos)
        << result.err;
    EXPECT_EQ(testsupport::ReadFile(OutputLogPath()).rfind("Open Connection Error: ", 0), 0u);
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
    EXPECT_TRUE(DatabaseExists("'MyDb'"));
}

// No person answers the drop question: the end of input is a No.
TEST_F(TalmerinRun, AddQuestionAtEndOfInputKeepsTheDatabase) {
    CreateDatabase("[MyDb]");
    ClientSession user(server, "MyDb", "hostA");

    const testsupport::ProcessResult result = Run({"/C", "a",
                                                   "/T", Windows(folder.path()),
                                                   "/I", Windows(folder.file("setup.sql")),
                                                   "/O", Windows(OutputLogPath()),
                                                   "/N", "MyDb",
                                                   "/P", "C:\\Data",
                                                   "/D", "10",
                                                   "/L", "5",
                                                   "/U", server.login(),
                                                   "/W", server.password()});

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("A database with the name 'MyDb' already exists in the SQL server."), std::string::npos)
        << result.err;
    EXPECT_EQ(testsupport::ReadFile(OutputLogPath()), "Drop Database : Database still exists\r\n");
    EXPECT_TRUE(user.alive());
    EXPECT_TRUE(DatabaseExists("'MyDb'"));
    EXPECT_FALSE(testsupport::FileExists(Root() + "/Talmerin.log"));
    EXPECT_FALSE(testsupport::FileExists(MarkerPath()));
}

}  // namespace
