// Starts the stand-in (or points at a real server) and writes the client
// settings that reach it through unixODBC and FreeTDS.
#include "tests/support/standin_harness.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/standin_process.h"

namespace testsupport {

namespace {

const char* const kDriver = "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so";

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? "" : v;
}

std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += "\"\"";
        else
            out += c;
    }
    return out + "\"";
}

// A connection-string value, in braces when it needs them.
std::string OdbcValue(const std::string& v) {
    if (v.find_first_of(";{}") == std::string::npos) return v;
    std::string out = "{";
    for (char c : v) {
        out += c;
        if (c == '}') out += '}';
    }
    return out + "}";
}

std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    return out;
}

}  // namespace

Environment WriteClientSettings(const std::string& folder, const std::string& tdsVersion) {
    WriteFile(folder + "/odbcinst.ini",
              "[SQL Server]\nDescription = FreeTDS driver under SQL Server's name\nDriver = " + std::string(kDriver) +
                  "\nUsageCount = 1\n");
    WriteFile(folder + "/odbc.ini", "");
    WriteFile(folder + "/freetds.conf", "[global]\n\ttds version = " + tdsVersion + "\n\tclient charset = UTF-8\n");
    return Environment{{"ODBCSYSINI", folder},
                       {"ODBCINSTINI", "odbcinst.ini"},
                       {"ODBCINI", folder + "/odbc.ini"},
                       {"FREETDSCONF", folder + "/freetds.conf"},
                       {"TDSVER", tdsVersion}};
}

bool RealServerGiven() { return !Env("TALMERIN_TEST_SERVER_PORT").empty(); }

std::string Fault::RefuseLogin(const std::string& login) { return "refuse-login " + login; }
std::string Fault::Delay(const std::string& pattern, int seconds) {
    return "delay " + std::to_string(seconds) + " " + pattern;
}
std::string Fault::Stall(const std::string& pattern, int seconds) {
    return "stall " + std::to_string(seconds) + " " + pattern;
}
std::string Fault::Disconnect(const std::string& pattern) { return "disconnect " + pattern; }
std::string Fault::DisconnectLate(const std::string& pattern) { return "disconnect-late " + pattern; }
std::string Fault::Fail(const std::string& pattern, int number, int severity, const std::string& message) {
    return "fail " + std::to_string(number) + " " + std::to_string(severity) + " " + Quote(message) + " " + pattern;
}

struct StandIn::State {
    StandInOptions options;
    std::unique_ptr<TempFolder> root;
    bool real = false;
    int port = 0;
    std::unique_ptr<StandInProcess> process;
    std::string dataRoot;
    std::string configFolder;
    Environment clientSettings;
};

StandIn::StandIn(StandInOptions options) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.options = std::move(options);
    s.root = std::make_unique<TempFolder>("talmerin-standin");
    s.configFolder = s.root->file("client");
    std::filesystem::create_directory(s.configFolder);
    if (RealServerGiven()) {
        s.real = true;
        s.port = std::stoi(Env("TALMERIN_TEST_SERVER_PORT"));
        const std::string login = Env("TALMERIN_TEST_LOGIN");
        const size_t colon = login.find(':');
        s.options.logins = {
            Login{login.substr(0, colon), colon == std::string::npos ? "" : login.substr(colon + 1), true}};
        if (!Env("TALMERIN_TEST_TDS_VERSION").empty()) s.options.tdsVersion = Env("TALMERIN_TEST_TDS_VERSION");
        s.dataRoot = Env("TALMERIN_TEST_SERVER_FILES");
    } else {
        s.dataRoot = s.root->file("c");
        std::filesystem::create_directory(s.dataRoot);
        std::vector<std::string> args = {StandInProgram(),
                                         "--port",
                                         "0",
                                         "--port-file",
                                         s.root->file("port"),
                                         "--data-root",
                                         s.dataRoot,
                                         "--log",
                                         s.root->file("statements.log"),
                                         "--faults",
                                         s.root->file("faults")};
        // the logins go in a file of the test's own, not on the process list
        std::string logins;
        for (const Login& l : s.options.logins)
            logins += l.name + ":" + l.password + (l.mayCreateDatabases ? "\n" : ":nocreate\n");
        const std::string loginFile = s.root->file("logins");
        WriteFile(loginFile, logins);
        std::filesystem::permissions(loginFile,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        args.emplace_back("--login-file");
        args.push_back(loginFile);
        args.insert(args.end(), s.options.extraArguments.begin(), s.options.extraArguments.end());
        const std::string errPath = s.root->file("server.err");
        s.process = std::make_unique<StandInProcess>(args, errPath);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (true) {
            const std::string port = ReadFile(s.root->file("port"));
            if (!port.empty() && port.back() == '\n') {
                s.port = std::stoi(port);
                break;
            }
            if (s.process->Exited()) {
                s.process.reset();
                throw std::runtime_error("the stand-in did not start: " + ReadFile(errPath));
            }
            if (std::chrono::steady_clock::now() > deadline) {
                stop();
                throw std::runtime_error("the stand-in did not start in time");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    s.clientSettings = WriteClientSettings(s.configFolder, s.options.tdsVersion);
}

StandIn::~StandIn() { stop(); }

bool StandIn::isReal() const { return state_->real; }
int StandIn::port() const { return state_->port; }
const std::string& StandIn::dataRoot() const { return state_->dataRoot; }
std::string StandIn::login() const { return state_->options.logins.at(0).name; }
std::string StandIn::password() const { return state_->options.logins.at(0).password; }

std::string StandIn::serverPath(const std::string& windowsPath) const {
    std::string p = windowsPath;
    if (p.size() >= 2 && p[1] == ':') p = p.substr(2);
    for (char& c : p) {
        if (c == '\\') c = '/';
    }
    if (state_->dataRoot.empty()) return p;
    return state_->dataRoot + (p.empty() || p[0] != '/' ? "/" : "") + p;
}

std::string StandIn::connectionString(const std::string& database) const {
    return connectionString(login(), password(), database);
}

std::string StandIn::connectionString(const std::string& user, const std::string& password,
                                      const std::string& database) const {
    return "driver={SQL Server};network=DBMSSOCN;server=127.0.0.1;uid=" + OdbcValue(user) +
           ";pwd=" + OdbcValue(password) + ";database=" + OdbcValue(database) + ";";
}

Environment StandIn::clientEnvironment() const {
    Environment environment = state_->clientSettings;
    environment["TDSPORT"] = std::to_string(state_->port);
    return environment;
}

ProcessRun StandIn::queryToolRun(const std::string& program, const std::string& database, const std::string& script,
                                 const std::string& output) const {
    ProcessRun run;
    run.argv = {program, "/d", database, "/U", login(), "/P", password(), "/i", script, "/o", output};
    run.environment = clientEnvironment();
    return run;
}

std::vector<LoggedStatement> StandIn::statementLog() const {
    std::vector<LoggedStatement> out;
    if (state_->real) return out;
    std::istringstream in(ReadFile(state_->root->file("statements.log")));
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        out.push_back(LoggedStatement{std::stoi(line.substr(0, tab)), Unescape(line.substr(tab + 1))});
    }
    return out;
}

std::vector<std::string> StandIn::statements() const {
    std::vector<std::string> out;
    for (const LoggedStatement& s : statementLog()) out.push_back(s.text);
    return out;
}

void StandIn::setFaults(const std::vector<std::string>& rules) {
    if (state_->real) throw std::runtime_error("fault injection needs the stand-in");
    std::string text;
    for (const std::string& r : rules) text += r + "\n";
    const std::string temp = state_->root->file("faults.new");
    WriteFile(temp, text);
    if (std::rename(temp.c_str(), state_->root->file("faults").c_str()) != 0) {
        throw std::runtime_error("cannot replace the stand-in's fault rules");
    }
}

void StandIn::stop() {
    if (state_->process) state_->process->Stop();
    state_->process.reset();
}

bool StandIn::running() const { return state_->real || state_->process != nullptr; }

std::string StandIn::serverOutput() const { return state_->real ? "" : ReadFile(state_->root->file("server.err")); }

}  // namespace testsupport
