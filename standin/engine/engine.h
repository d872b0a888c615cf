// Runs the batches of one session: parses the whole batch first (a syntax
// error runs nothing), then executes its statements in order and writes the
// answer tokens.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "standin/engine/server_state.h"
#include "standin/engine/transactions.h"
#include "standin/wire/tds_writer.h"

namespace standin {

// The table of SET IDENTITY_INSERT ... ON: its database and its key there.
struct IdentityInsertTable {
    int database = 0;
    std::string key;
    std::string shown;  // database.schema.table, as error 8107 names it
};

struct SessionContext {
    int spid = 0;
    std::string login;
    bool mayCreateDatabases = true;
    std::string database = "master";
    std::string loginDatabase = "master";  // the one of the login, which a reset goes back to
    std::string hostName;
    std::string program;
    Transaction transaction;
    bool noCount = false;
    bool implicitTransactions = false;
    bool xactAbort = false;
    int64_t rowCount = 0;
    int lastError = 0;
    bool endsConnection = false;  // a fatal error was raised: the server closes the connection
    std::optional<IdentityInsertTable> identityInsert;
    std::map<std::string, std::string> temporaryTables;  // by NameKey of "#t": its name in tempdb
    std::map<std::string, int> globalTables;             // the "##t" it made, by key in tempdb: their id
    std::shared_ptr<SessionEntry> entry;
    // Waits the given seconds; returns false when the client cancelled.
    std::function<bool(int seconds)> wait;
    int nesting = 0;  // dynamic SQL, procedures, functions and views running inside one another
};

// The types parameters are declared with (by name, "@P1"), where the
// stand-in knows them: they hold their values in them and are selected back
// in them.
using ParameterTypes = std::map<std::string, Column>;

class Engine {
public:
    Engine(ServerState& state, SessionContext& session) : state_(state), session_(session) {}

    // Runs one batch. Returns false when the client cancelled it (attention):
    // the caller then answers with a DONE carrying the attention flag.
    // Inside a remote procedure call, the statements end in DONEINPROC and
    // parameters (by name, "@P1") stand for values.
    // `assigned`, when given, receives the parameters the batch set (SET
    // @p = ...), by upper-cased name: OUTPUT parameters.
    bool runBatch(const std::string& text, TokenWriter& out, const std::map<std::string, Value>& parameters = {},
                  bool inProcedure = false, std::map<std::string, Value>* assigned = nullptr,
                  const ParameterTypes& parameterTypes = {});

    // Answers a transaction-manager request (begin, commit, rollback, save).
    void transactionRequest(const std::vector<uint8_t>& payload, size_t offset, TokenWriter& out);
    // The session ends: an open transaction is rolled back.
    void endSession();
    // A pooled connection is reset (the RESETCONNECTION bits of a request,
    // sp_reset_connection): the login's database, the SET options as they
    // were, no temporary tables, no IDENTITY_INSERT, and, unless the
    // transaction is kept, none open.
    void resetSession(bool keepTransaction, TokenWriter& out);

    // Switches the session's database; false when it does not exist.
    bool useDatabase(const std::string& name, std::string& actualName);

private:
    ServerState& state_;
    SessionContext& session_;
};

}  // namespace standin
