// Clients we did not write, against the server: Node's tedious, jTDS,
// python-tds and go-mssqldb run each case as their users would connect
// (tests/clients/). Such a client that is not installed skips its cases;
// scripts/install-deps installs them all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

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
    } else if (name == "python_tds") {
        // Debian's package serves the system's own Python
        if (!std::filesystem::exists(TALMERIN_PYTDS_DIR "/__init__.py"))
            c.missing = "python-tds is not installed in " TALMERIN_PYTDS_DIR;
        c.argv = {TALMERIN_PYTDS_PYTHON, scripts + "/pytds_cases.py", caseName};
    } else if (name == "go_mssqldb") {
        // built offline from Debian's sources, in a cache of the build's own
        const std::string go = OnPath("go");
        if (go.empty()) c.missing = "go is not installed";
        if (!std::filesystem::exists(TALMERIN_GOCODE "/src/github.com/denisenkom/go-mssqldb/mssql.go"))
            c.missing = "go-mssqldb is not installed in " TALMERIN_GOCODE;
        c.argv = {go, "run", scripts + "/go_mssqldb_cases.go", caseName};
        c.environment = {{"GOPATH", TALMERIN_GOCODE},    {"GO111MODULE", "off"},  {"GOPROXY", "off"}, {"GOFLAGS", ""},
                         {"GOCACHE", TALMERIN_GO_CACHE}, {"GOTOOLCHAIN", "local"}};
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

// Each client with the cases it can show: every client the common ones but
// for what it cannot do (python-tds cannot encrypt without a CA file, this
// go-mssqldb neither chooses its TDS version, nor resets a pooled
// connection, nor has OUTPUT parameters), the
// newer clients the values and sessions cases too, and those that reset a
// pooled connection, take OUTPUT parameters or speak TDS 8.0 those cases;
// money, time, datetimeoffset and xml every client, and parameters of a
// declared type python-tds, which names the types of sp_executesql's, and
// which shows each column's type, size, precision and scale: the types of
// expressions and their streamed rows.
std::vector<std::tuple<std::string, std::string>> Cases() {
    const std::vector<std::string> all = {"login",
                                          "wrong_password",
                                          "tool_statements",
                                          "cancel",
                                          "encrypted",
                                          "versions",
                                          "transaction_rollback",
                                          "text_1252",
                                          "typed_values",
                                          "temporary_tables",
                                          "fatal_severity",
                                          "identity_insert",
                                          "kill_running",
                                          "large_batch",
                                          "pooled_reset",
                                          "executesql_scope",
                                          "executesql_cancelled",
                                          "output_parameters",
                                          "strict_encryption",
                                          "newer_types",
                                          "declared_parameters",
                                          "streamed_rows",
                                          "error_mid_result",
                                          "nowait_error",
                                          "expression_types",
                                          "streamed_expressions",
                                          "scan_under_changes",
                                          "kill_streaming"};
    const std::vector<std::string> newer = {
        "typed_values", "temporary_tables", "fatal_severity",       "identity_insert",    "kill_running",
        "large_batch",  "executesql_scope", "executesql_cancelled", "streamed_rows",      "error_mid_result",
        "nowait_error", "expression_types", "streamed_expressions", "scan_under_changes", "kill_streaming"};
    std::vector<std::string> tediousWithout = newer;
    tediousWithout.emplace_back("output_parameters");
    tediousWithout.emplace_back("declared_parameters");
    std::vector<std::string> jtdsWithout = tediousWithout;
    jtdsWithout.emplace_back("pooled_reset");
    jtdsWithout.emplace_back("strict_encryption");
    const struct {
        const char* client;
        std::vector<std::string> without;
    } kClients[] = {
        {"tedious", tediousWithout},
        {"jtds", jtdsWithout},
        {"python_tds", {"encrypted", "strict_encryption"}},
        {"go_mssqldb",
         {"versions", "pooled_reset", "output_parameters", "strict_encryption", "declared_parameters", "streamed_rows",
          "nowait_error", "expression_types", "streamed_expressions", "scan_under_changes", "kill_streaming"}}};
    std::vector<std::tuple<std::string, std::string>> out;
    for (const auto& c : kClients) {
        for (const std::string& name : all) {
            if (std::find(c.without.begin(), c.without.end(), name) == c.without.end())
                out.emplace_back(c.client, name);
        }
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Clients, ClientConformance, ::testing::ValuesIn(Cases()),
                         [](const auto& test) { return std::get<0>(test.param) + "_" + std::get<1>(test.param); });

}  // namespace
