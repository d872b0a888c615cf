// The built talmerin run from end to end against the stand-in.
//
// The kill log lives at the fixed root path "c:\Talmerin.log", which is
// /Talmerin.log here. So that no run touches the machine's real root, each
// run happens in a private mount namespace, inside a root folder of its own
// that shows the machine's system folders and its temporary folder through
// bind mounts. The program itself is copied into the test's folder, so that
// its completion marker lands there too.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/standin_harness.h"

namespace testsupport {

namespace fs = std::filesystem;

// sp_who gives the host name as the server keeps it, in 128 characters; the
// kill log takes it untrimmed.
inline std::string Host(std::string name) {
    name.resize(128, ' ');
    return name;
}

// A Windows path for a native one, as the tool reads its switches.
inline std::string Windows(const std::string& native) {
    std::string path = native;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

class TalmerinRun : public testing::Test {
protected:
    explicit TalmerinRun(StandInOptions options = {}) : server(std::move(options)) {}

    void SetUp() override {
        if (!FileExists(TalmerinProgram())) GTEST_SKIP() << "talmerin is not built";
        if (geteuid() != 0 || !FileExists("/usr/bin/unshare")) {
            GTEST_SKIP() << "needs root and unshare for a private mount namespace";
        }
        // The server's own folder for databases made without file clauses.
        if (!server.isReal()) fs::create_directories(server.serverPath("C:\\var\\opt\\mssql\\data"));
        fs::create_directories(folder.file("bin"));
        fs::copy_file(TalmerinProgram(), Program());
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
    std::string KillLog() const { return ReadFile(Root() + "/Talmerin.log"); }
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

    // Runs the program (by default the copy in bin/) in the private root.
    // The namespace's own commands are named by their paths, so that a run
    // may have a PATH of its test's choosing.
    ProcessResult Run(const std::vector<std::string>& arguments, const std::string& input = "",
                      const std::string& program = "") {
        std::string script = "set -e\n";
        for (const std::string& bind : binds) {
            script += "/usr/bin/mount --rbind '" + bind + "' '" + Root() + bind + "'\n";
        }
        script += "exec /usr/sbin/chroot '" + Root() + "' \"$@\"\n";
        ProcessRun run;
        run.argv = {"/usr/bin/unshare",
                    "--mount",
                    "--propagation",
                    "private",
                    "/bin/sh",
                    "-c",
                    script,
                    "sh",
                    program.empty() ? Program() : program};
        run.argv.insert(run.argv.end(), arguments.begin(), arguments.end());
        run.environment = server.clientEnvironment();
        for (const auto& [name, value] : environment) run.environment[name] = value;
        run.stdinText = input;
        run.timeoutSeconds = 120;
        return RunProcess(run);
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

    // Waits until the server has received a statement holding `text`.
    void WaitForStatement(const std::string& text) {
        for (int i = 0; i < 600; ++i) {
            for (const std::string& statement : server.statements()) {
                if (statement.find(text) != std::string::npos) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::string seen;
        for (const std::string& statement : server.statements()) seen += statement + "\n";
        FAIL() << "no statement with " << text << " in:\n" << seen;
    }

    // What an add needs beside the program: the query tool, the temporary
    // folder temp/ and the server's folder of the database's files.
    void PrepareAdds() {
        fs::copy_file(QueryToolProgram(), folder.file("bin/isqlw"));
        fs::create_directories(folder.file("temp"));
        if (!server.isReal()) fs::create_directories(server.serverPath("C:\\Data"));
    }

    // An add of `name` with the script setup.sql of the test's folder and
    // the output log `outputLog`.
    std::vector<std::string> AddArguments(const std::string& name, const std::string& outputLog) const {
        return {"/C", "a",
                "/T", Windows(folder.file("temp")),
                "/I", Windows(folder.file("setup.sql")),
                "/O", Windows(outputLog),
                "/N", name,
                "/P", "C:\\Data",
                "/D", "10",
                "/L", "5",
                "/U", server.login(),
                "/W", server.password()};
    }

    std::vector<std::string> RemoveArguments(const std::string& name) const {
        return {"/C", "r",  "/T", Windows(folder.path()), "/O", Windows(OutputLogPath()),
                "/N", name, "/U", server.login(),         "/W", server.password()};
    }

    TempFolder folder;
    StandIn server;
    std::vector<std::string> binds;
    Environment environment;  // for the runs, beside the client settings
};

}  // namespace testsupport
