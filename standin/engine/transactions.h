// A session's transaction, begun by T-SQL (BEGIN TRANSACTION) or by the
// client's transaction-manager request: its count (@@TRANCOUNT), the
// descriptor that the client learns from ENVCHANGE and sends back in the
// headers of its later requests (TDS 7.2 and later), its savepoints, and
// the objects as they were before the transaction changed them, so that a
// rollback puts back the rows, tables, views and procedures as they were.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "standin/engine/server_state.h"
#include "standin/wire/tds_writer.h"

namespace standin {

class Transaction {
public:
    int count() const { return count_; }
    bool active() const { return count_ > 0; }

    // Each writes the ENVCHANGE the client follows the transaction by, and
    // throws SqlError with SQL Server's message where SQL Server refuses.
    // They take the server's lock for what they put back.
    void begin(ServerState& state, TokenWriter& out, const std::string& name);
    void commit(TokenWriter& out);
    // With a name: back to that savepoint (the transaction goes on), or the
    // whole transaction when the name is the one it began with.
    void rollback(ServerState& state, TokenWriter& out, const std::string& name = "");
    void save(const std::string& name);
    // The session ends: what the transaction changed is put back unseen.
    void abandon(ServerState& state);

    // Before the session changes (makes, alters, fills, drops) the object of
    // the database under the key: under the server's lock.
    void willChange(const Database& db, const std::string& key);

    // The global temporary tables (##t, by key in tempdb) that the
    // transaction changed: while it is open, their maker's end leaves them.
    // Under the server's lock, as other sessions ask.
    bool holds(const std::string& key) const { return held_.count(key) > 0; }
    void forgetHeld() { held_.clear(); }

private:
    struct Saved {
        int databaseId = 0;
        std::string databaseKey;
        std::string key;
        std::optional<DbObject> object;  // none: it did not exist
    };
    struct Layer {
        std::string name;  // the transaction's or a savepoint's
        std::vector<Saved> saved;
    };
    // Puts back what the layers from `first` on saved, the newest first.
    void restore(ServerState& state, size_t first);
    void end(TokenWriter& out, uint8_t envChange);

    int count_ = 0;
    uint64_t descriptor_ = 0;
    std::vector<Layer> layers_;
    std::set<std::string> held_;
};

// A transaction-manager request (packet type 0x0E) after its headers. The
// isolation level it may carry is read past: the stand-in has no locks.
struct TransactionRequest {
    enum Type : uint16_t { kBegin = 5, kCommit = 7, kRollback = 8, kSave = 9 };
    uint16_t type = 0;
    std::string name;
    bool beginAnother = false;  // commit or rollback, then begin again
};

// Nothing when malformed.
std::optional<TransactionRequest> ParseTransactionRequest(const std::vector<uint8_t>& payload, size_t offset);

}  // namespace standin
