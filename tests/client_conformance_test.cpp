// Clients we did not write, against the server: Node's tedious and jTDS run
// each case as their users would connect (tests/clients/). Such a client
// that is not installed skips its cases; scripts/install-deps installs both.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>

#include "tests/support/standin_harness.h"

namespace {

using testsupport::StandIn;

std::string OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path == nullptr ? "" : path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

struct Client {
    std::string missing;  // why it cannot run; empty when it can
    std::vector<std::string> argv;
    testsupport::Environment environment;
};

Client ClientFor(const std::string& name, const std::string& caseName) {
    const std::string scripts = TALMERIN_CLIENTS_DIR;
    Client c;
    if (name == "tedious") {
        const std::string node = OnPath("node");
        if (node.empty()) c.missing = "node is not installed";
        if (!std::filesystem::exists(std::string(TALMERIN_TEDIOUS_MODULES) + "/tedious/package.json"))
            c.missing = "tedious is not installed in " TALMERIN_TEDIOUS_MODULES;
        c.argv = {node, "--no-deprecation", scripts + "/tedious_cases.js", caseName};
        c.environment = {{"NODE_PATH", TALMERIN_TEDIOUS_MODULES}};
    } else {
        const std::string java = OnPath("java");
        if (java.empty() || OnPath("javac").empty()) c.missing = "no JDK is installed";
        if (!std::filesystem::exists(TALMERIN_JTDS_JAR)) c.missing = "jTDS is not installed (" TALMERIN_JTDS_JAR ")";
        c.argv = {java, "-cp", TALMERIN_JTDS_JAR, scripts + "/JtdsCases.java", caseName};
    }
    return c;
}

class ClientConformance : public ::testing::TestWithParam<std::tuple<std::string, std::string>> {};

TEST_P(ClientConformance, AnswersAsSqlServer) {
    const auto& [clientName, caseName] = GetParam();
    Client client = ClientFor(clientName, caseName);
    if (!client.missing.empty()) GTEST_SKIP() << client.missing << "; scripts/install-deps installs it";

    StandIn server;
    // the databases' folder, as the server sees it
    if (!server.dataRoot().empty()) std::filesystem::create_directories(server.serverPath("C:\\conf"));
    testsupport::ProcessRun run;
    run.argv = client.argv;
    run.environment = client.environment;
    run.environment["TALMERIN_PORT"] = std::to_string(server.port());
    run.environment["TALMERIN_USER"] = server.login();
    run.environment["TALMERIN_PASSWORD"] = server.password();
    run.environment["TALMERIN_FOLDER"] = "C:\\conf";
    // the case scripts hold text beyond ASCII (the 1252 case): a client
    // started with no locale would read them as ASCII
    run.environment["LC_ALL"] = "C.UTF-8";
    run.timeoutSeconds = 120;
    const testsupport::ProcessResult r = testsupport::RunProcess(run);
    EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "PASS\n") << r.err;
}

const std::string kClients[] = {"tedious", "jtds"};
const std::string kCases[] = {"login",     "wrong_password", "tool_statements",      "cancel",
                              "encrypted", "versions",       "transaction_rollback", "text_1252"};

INSTANTIATE_TEST_SUITE_P(Clients, ClientConformance,
                         ::testing::Combine(::testing::ValuesIn(kClients), ::testing::ValuesIn(kCases)),
                         [](const auto& test) { return std::get<0>(test.param) + "_" + std::get<1>(test.param); });

}  // namespace
