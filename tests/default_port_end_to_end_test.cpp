// The built talmerin reaches a server on SQL Server's default port when its
// environment names no port. The stand-in listens on 127.0.0.1:1433 inside a
// private network namespace, with the tool run beside it, so that the
// machine's own port 1433 is never touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/standin_harness.h"

namespace {

namespace fs = std::filesystem;

// Brings up the loopback device, starts the stand-in ($1) on port 1433 with
// its files in $2, waits until it accepts connections, runs the rest of the
// arguments and stops the stand-in.
const char* const kInNamespace = R"(set -e
ip link set lo up
"$1" --port 1433 --port-file "$2/port" --data-root "$2/c" --login-file "$2/logins" \
  --log "$2/statements.log" 2>"$2/server.err" &
server=$!
trap 'kill $server; wait $server || true' EXIT
until [ -s "$2/port" ]; do kill -0 $server; sleep 0.01; done
shift 2
"$@"
)";

std::string Windows(const std::string& native) {
    std::string path = native;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

struct PortCase {
    const char* what;
    std::vector<std::string> environment;  // how `env` runs the tool
    bool reached;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const PortCase& c, std::ostream* os) { *os << c.what; }

class DefaultPort : public testing::TestWithParam<PortCase> {
protected:
    void SetUp() override {
        if (!testsupport::FileExists(testsupport::TalmerinProgram()) ||
            !testsupport::FileExists(testsupport::StandInProgram())) {
            GTEST_SKIP() << "talmerin or the stand-in is not built";
        }
        if (geteuid() != 0 || !testsupport::FileExists("/usr/bin/unshare") ||
            !testsupport::FileExists("/usr/sbin/ip")) {
            GTEST_SKIP() << "needs root, unshare and ip for a private network namespace";
        }
        fs::create_directories(folder.file("bin"));
        fs::create_directories(folder.file("server/c"));
        fs::create_directories(folder.file("client"));
        fs::copy_file(testsupport::TalmerinProgram(), folder.file("bin/talmerin"));
        testsupport::WriteFile(folder.file("server/logins"), "sa:secret\n");
        chmod(folder.file("server/logins").c_str(), 0600);
    }

    testsupport::TempFolder folder;
};

TEST_P(DefaultPort, RemoveReachesTheServerOnlyOnThePortItIsGiven) {
    const PortCase& c = GetParam();
    testsupport::ProcessRun run;
    run.argv = {
        "/usr/bin/unshare",    "--net",       "/bin/sh", "-c", kInNamespace, "sh", testsupport::StandInProgram(),
        folder.file("server"), "/usr/bin/env"};
    run.argv.insert(run.argv.end(), c.environment.begin(), c.environment.end());
    for (const std::string& argument :
         {folder.file("bin/talmerin"), std::string("/C"), std::string("r"), std::string("/T"), Windows(folder.path()),
          std::string("/O"), Windows(folder.file("output.log")), std::string("/N"), std::string("NoSuchDb"),
          std::string("/U"), std::string("sa"), std::string("/W"), std::string("secret")}) {
        run.argv.push_back(argument);
    }
    run.environment = testsupport::WriteClientSettings(folder.file("client"), "7.4");
    run.timeoutSeconds = 120;

    const testsupport::ProcessResult result = testsupport::RunProcess(run);

    ASSERT_EQ(result.exitStatus, 0) << result.err << testsupport::ReadFile(folder.file("server/server.err"));
    const std::string statements = testsupport::ReadFile(folder.file("server/statements.log"));
    if (c.reached) {
        EXPECT_EQ(testsupport::ReadFile(folder.file("bin/talmerin.scs")), "1\r\n");
        EXPECT_NE(statements.find("sysdatabases where name = N'NoSuchDb'"), std::string::npos) << statements;
        EXPECT_FALSE(testsupport::FileExists(folder.file("output.log")));
    } else {
        EXPECT_FALSE(testsupport::FileExists(folder.file("bin/talmerin.scs")));
        EXPECT_EQ(statements, "");
        EXPECT_EQ(testsupport::ReadFile(folder.file("output.log")).rfind("Open Connection Error: ", 0), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Environments, DefaultPort,
                         testing::Values(PortCase{"NoPortNamed", {"-u", "TDSPORT"}, true},
                                         PortCase{"EmptyPortCountsAsNone", {"TDSPORT="}, true},
                                         PortCase{"PortNamedWins", {"TDSPORT=1434"}, false}),
                         [](const testing::TestParamInfo<PortCase>& p) { return std::string(p.param.what); });

}  // namespace
