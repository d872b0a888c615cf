// What all sessions of the stand-in share: its settings, the databases with
// their objects, the session list, the statement log and the faults.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "standin/engine/faults.h"
#include "standin/engine/table_rows.h"
#include "standin/engine/values.h"

namespace standin {

class Transaction;

struct LoginEntry {
    std::string name;
    std::string password;
    bool mayCreateDatabases = true;
};

struct Settings {
    std::string address = "127.0.0.1";
    int port = 1433;
    std::string dataRoot;  // stands for drive C:
    std::vector<LoginEntry> logins;
    std::string logFile;  // "-": standard error; empty: no log
    std::string serverName = "TALMERIN";
    int minimumDataSizeMb = 8;     // size of the model database
    int loginTimeoutSeconds = 10;  // from the connection to the login's answer
    std::vector<FaultRule> faults;
    std::string faultFile;
};

enum class ObjectKind { Table, View, Procedure, Function, Trigger };

struct TableColumn {
    Column column;
    bool identity = false;
    bool notNull = false;
    std::function<Value()> fallback;  // its DEFAULT, where it has one
};

struct DbObject {
    ObjectKind kind = ObjectKind::Table;
    std::string name;
    int id = 0;
    long long created = 0;
    std::string parent;                // a trigger's table
    std::vector<TableColumn> columns;  // tables only
    TableRows rows;                    // tables only
    int64_t nextIdentity = 1;
    std::string schema = "dbo";
    std::string definition;  // the text of a view, procedure, function or trigger
};

// A property of sp_addextendedproperty: its name and value, and what it
// belongs to by up to three levels (type and name each).
struct ExtendedProperty {
    std::string name;
    Value value;
    std::array<std::string, 6> levels;
};

// GRANT, DENY and REVOKE as recorded: the state (G, D), the permission, on
// what (empty: the database) and to whom.
struct Permission {
    char state = 'G';
    std::string permission;
    std::string object;
    std::string principal;
};

// A user or role of a database, or a login of the server (kept in master).
struct Principal {
    std::string name;
    char type = 'S';  // S user or login, R role
    int id = 0;
};

struct Database {
    std::string name;
    int id = 0;
    bool system = false;
    std::string dataFileName;                 // as given in CREATE DATABASE
    std::vector<std::string> files;           // mapped paths of its files on disk
    long long created = 0;                    // seconds since 1900-01-01
    std::map<std::string, DbObject> objects;  // by NameKey
    std::map<int, std::string> schemas{{1, "dbo"}, {2, "guest"}, {3, "INFORMATION_SCHEMA"}, {4, "sys"}};
    std::vector<ExtendedProperty> properties;
    std::vector<Permission> permissions;
    std::vector<Principal> principals;
    // CREATE TYPE (kind T) and CREATE XML SCHEMA COLLECTION (kind X, its
    // schemas' text kept as given, not read).
    struct UserType {
        char kind = 'T';
        std::string schema;
        std::string name;
        std::string definition;
    };
    std::vector<UserType> types;
    // Indexes and statistics by name (their keys and data are not kept).
    struct Part {
        char kind = 'I';  // I index, S statistics
        std::string table;
        std::string name;
    };
    std::vector<Part> parts;
};

struct SessionEntry {
    int spid = 0;
    std::string login;
    std::optional<std::string> host;  // null when the client sent none
    std::string program;
    std::string database;
    int socket = -1;
    uint32_t tdsVersion = 0;  // as LOGIN7 carries it
    bool encrypted = false;   // the whole connection in TLS, not the login alone
    bool killed = false;      // by KILL: a statement it runs ends with error 596
};

class ServerState {
public:
    explicit ServerState(Settings settings);

    const Settings& settings() const { return settings_; }
    Faults& faults() { return faults_; }
    std::recursive_mutex& mutex() { return mutex_; }  // guards databases and sessions

    // Under mutex():
    Database* findDatabase(const std::string& name);
    std::vector<Database*> databases();
    Database& addDatabase(Database db);
    void removeDatabase(const std::string& name);
    bool databaseInUse(const std::string& name, int exceptSpid) const;
    std::vector<SessionEntry> sessions() const;  // by spid

    // Take their own lock:
    std::shared_ptr<SessionEntry> registerSession(const std::string& login, std::optional<std::string> host,
                                                  const std::string& program, const std::string& database, int socket);
    void unregisterSession(const std::shared_ptr<SessionEntry>& entry);
    // Ends a session: takes it off the list and ends its reading, so that
    // its connection tells a statement it runs why and closes. Returns false
    // when there is no such session.
    bool killSession(int spid);
    void closeAllSessions();
    void logStatement(int spid, const std::string& text);
    int newObjectId();                    // under mutex()
    uint64_t newTransactionDescriptor();  // under mutex()
    // Under mutex(): the transactions of the sessions, which may hold a
    // global temporary table past its maker's end, and such tables, by key
    // in tempdb: their id.
    std::set<const Transaction*>& transactions() { return transactions_; }
    std::map<std::string, int>& leftGlobalTables() { return leftGlobalTables_; }

private:
    Settings settings_;
    Faults faults_;
    std::recursive_mutex mutex_;
    std::mutex logMutex_;
    int logFd_ = -1;
    std::map<std::string, Database> databases_;  // by NameKey
    int nextDbId_ = 5;
    int nextObjectId_ = 1000000000;
    uint64_t lastTransaction_ = 0;
    std::map<int, std::shared_ptr<SessionEntry>> sessions_;
    std::set<const Transaction*> transactions_;
    std::map<std::string, int> leftGlobalTables_;
};

long long Now1900();  // seconds since 1900-01-01 UTC

}  // namespace standin
