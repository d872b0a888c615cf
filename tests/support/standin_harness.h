// Test support: the SQL Server stand-in (or a real server), the client
// settings that reach it through unixODBC and FreeTDS's "SQL Server" driver,
// child processes, and extra client sessions held open in a database.
//
// Every object keeps its files inside its own temporary folder and removes
// them on destruction, and every stand-in listens on a port of its own, so
// tests may run in parallel.
//
// A real server instead of the stand-in: set TALMERIN_TEST_SERVER_PORT (the
// TCP port of a SQL Server listening on 127.0.0.1) and TALMERIN_TEST_LOGIN
// ("user:password", a login allowed to create and drop databases); optionally
// TALMERIN_TEST_TDS_VERSION (default 7.4) and TALMERIN_TEST_SERVER_FILES
// (where the server's drive C: can be read). Tests that need fault injection or
// the stand-in's own files call TALMERIN_SKIP_UNLESS_STANDIN().
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/test_folder_fake.h"

namespace testsupport {

// Paths of the built programs (they may not be built yet; check with
// FileExists before relying on one).
std::string TalmerinProgram();   // the setup tool
std::string QueryToolProgram();  // isqlw
std::string StandInProgram();    // talmerin-standin
bool FileExists(const std::string& path);
std::string ReadFile(const std::string& path);  // empty when missing
void WriteFile(const std::string& path, const std::string& content);

// A fresh folder in this test program's own temporary folder, removed with
// all its content on destruction (and, should the program be killed
// outright, by the next test program's start).
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "talmerin-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // The names in the folder, sorted.
    std::vector<std::string> names() const;

private:
    platform::TestFolder folder_;  // makes the folder under a name of its own
    std::string path_;
};

// Environment variables for a child process: each entry is set (replacing the
// inherited value); the rest of this process's environment is inherited.
using Environment = std::map<std::string, std::string>;

struct ProcessRun {
    std::vector<std::string> argv;  // argv[0] is the program path
    // Windows: the command line's text after the program's name exactly as
    // it stands, in place of argv[1...] (which get quoted as needed).
    std::string rawArguments;
    Environment environment;    // added to / replacing the inherited ones
    std::string stdinText;      // fed to standard input, then closed
    std::string workingFolder;  // empty: this process's current folder
    int timeoutSeconds = 600;   // safety net only: the child is killed after it
};

struct ProcessResult {
    int exitStatus = -1;  // the exit code; -1 when ended by a signal
    int signal = 0;       // the signal that ended it, else 0
    std::string out;      // everything written to standard output
    std::string err;      // everything written to standard error
};

// Runs the child to its end. Throws std::runtime_error when it cannot start.
ProcessResult RunProcess(const ProcessRun& run);

// Writes into `folder` the settings through which a client reaches a server
// with the real driver (an odbcinst.ini naming FreeTDS's driver "SQL Server",
// an empty odbc.ini, a freetds.conf with the TDS version and no port), and
// returns the variables that point a client at them: ODBCSYSINI and
// ODBCINSTINI, ODBCINI, FREETDSCONF, TDSVER. They name no port.
Environment WriteClientSettings(const std::string& folder, const std::string& tdsVersion);

// A login of the stand-in.
struct Login {
    std::string name = "sa";
    std::string password = "secret";
    bool mayCreateDatabases = true;
};

struct StandInOptions {
    std::vector<Login> logins = {Login{}};
    std::vector<std::string> extraArguments;  // further command-line options
    std::string tdsVersion = "7.4";           // what FreeTDS is told to speak
};

// Injected faults, applied while the stand-in runs (rules take effect for
// the next login or statement). Patterns match a statement when they occur
// in its text, letter case ignored.
struct Fault {
    static std::string RefuseLogin(const std::string& login);
    static std::string Delay(const std::string& pattern, int seconds);
    // answers nothing, a cancel neither, for that long, then closes the
    // connection: a server that has stopped answering
    static std::string Stall(const std::string& pattern, int seconds);
    // closes the session's connection once the statement has arrived and a
    // part of the answer has been sent
    static std::string Disconnect(const std::string& pattern);
    // the same, once all the answer but its very end has been sent
    static std::string DisconnectLate(const std::string& pattern);
    static std::string Fail(const std::string& pattern, int number, int severity, const std::string& message);
};

// One line of the statement log: the session id and the exact text received.
struct LoggedStatement {
    int spid = 0;
    std::string text;
};

class StandIn {
public:
    // Starts talmerin-standin on a free port of 127.0.0.1 with a temporary data
    // root and waits until it accepts connections; or, with a real server
    // given (see above), starts nothing. Throws std::runtime_error on failure.
    explicit StandIn(StandInOptions options = {});
    ~StandIn();  // stops the stand-in (SIGTERM) and removes its folders
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    bool isReal() const;  // true: a real SQL Server, not the stand-in
    int port() const;
    std::string host() const { return "127.0.0.1"; }
    const std::string& dataRoot() const;  // drive "C:" of the stand-in
    std::string login() const;            // first login's name
    std::string password() const;         // first login's password

    // Maps a Windows path as the stand-in (SQL Server on Linux) does: a drive
    // letter and colon to the data root, backslashes to slashes.
    std::string serverPath(const std::string& windowsPath) const;

    // The tool's own connection string for this server.
    std::string connectionString(const std::string& database = "Master") const;
    std::string connectionString(const std::string& user, const std::string& password,
                                 const std::string& database) const;

    // Variables that a client process needs to reach this server through the
    // real driver: those of WriteClientSettings, and TDSPORT.
    Environment clientEnvironment() const;
    // A run of the query tool `program` over the script at `script` in
    // `database`, as the first login, its output into the file `output`.
    ProcessRun queryToolRun(const std::string& program, const std::string& database, const std::string& script,
                            const std::string& output) const;
    // Sets clientEnvironment() on this process, for in-process ODBC tests,
    // and makes the locale's character set UTF-8 (the driver's narrow calls
    // convert by it). Call it before the first ODBC environment handle is
    // allocated.
    void applyToCurrentProcess() const;

    // The statement log so far (one entry per batch the server received).
    std::vector<LoggedStatement> statementLog() const;
    std::vector<std::string> statements() const;  // texts only

    // Fault injection (stand-in only): replaces the set of active rules.
    void setFaults(const std::vector<std::string>& rules);
    void clearFaults() { setFaults({}); }

    // Stops the server now (the port stays reserved by nobody: a client then
    // finds no server). Idempotent.
    void stop();
    bool running() const;

    // The stand-in's standard error so far.
    std::string serverOutput() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// An extra client session, held open through the real ODBC driver until
// destroyed or killed. A host name of "" makes sp_who report the session's
// hostname as null.
class ClientSession {
public:
    ClientSession(const StandIn& server, const std::string& database, const std::string& hostName = "testhost");
    ClientSession(const StandIn& server, const std::string& database, const std::string& hostName,
                  const std::string& user, const std::string& password);
    ~ClientSession();
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    int spid() const;  // the server's session id (@@SPID)

    struct Diagnostic {
        std::string sqlState;
        long nativeError = 0;
        std::string message;
    };
    struct Result {
        bool ok = false;
        // The first diagnostic that carries a server message number (else the
        // first diagnostic): its native error, SQLSTATE and text.
        long nativeError = 0;
        std::string sqlState;
        std::string message;
        std::vector<std::string> messages;  // all diagnostics' texts (info and errors)
        std::vector<Diagnostic> diagnostics;
        std::vector<std::string> columns;                        // column names of the first result set
        std::vector<std::pair<int, unsigned long>> columnTypes;  // and their SQL types and sizes, as the driver tells
        std::vector<std::vector<std::string>> rows;              // first result set; null as "<null>"
    };
    // Runs a batch (SQLExecDirect) and reads its first result set.
    Result execute(const std::string& sql);
    // Prepares a statement (SQLPrepare) and executes it once for each list
    // of text parameters, bound as varchar: FreeTDS's driver prepares and
    // runs it with its first execution (sp_prepexec) and runs it again by
    // its handle (sp_execute). One result for each execution.
    std::vector<Result> executePrepared(const std::string& sql, const std::vector<std::vector<std::string>>& runs);
    // True while the server still answers this session.
    bool alive();
    // Statement time-out for later execute() calls (0: none).
    void setQueryTimeout(int seconds);
    // The driver's own transactions: auto-commit off begins one (and each
    // end begins the next), on ends it; endTransaction commits or rolls back.
    Result setAutocommit(bool on);
    Result endTransaction(bool commit);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Opens a raw ODBC connection with the given connection string and reports
// the outcome (for login tests).
ClientSession::Result TryConnect(const std::string& connectionString);

// Returns true for a server that is not the stand-in.
bool RealServerGiven();

// A port of 127.0.0.1 on which nothing listens.
int UnusedPort();

}  // namespace testsupport

// In a GoogleTest body: skip when the tests run against a real server.
#define TALMERIN_SKIP_UNLESS_STANDIN()                                              \
    do {                                                                            \
        if (::testsupport::RealServerGiven()) GTEST_SKIP() << "needs the stand-in"; \
    } while (0)
