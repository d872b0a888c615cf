#include "standin/engine/security_statements.h"

#include <algorithm>
#include <mutex>

#include "standin/engine/catalog_statements.h"
#include "standin/text.h"

namespace standin {

namespace {

Database& Current(Batch& b) {
    Database* db = b.state().findDatabase(b.session().database);
    if (db == nullptr) throw MakeError(911, 16, 1, "Database '" + b.session().database + "' does not exist.");
    return *db;
}

Database& Master(Batch& b) { return *b.state().findDatabase("master"); }

std::vector<Principal>::iterator FindPrincipal(Database& db, const std::string& name, char type) {
    return std::find_if(db.principals.begin(), db.principals.end(),
                        [&](const Principal& p) { return (type == 0 || p.type == type) && SameName(p.name, name); });
}

bool PrincipalExists(Batch& b, const std::string& name) {
    static const char* const kBuiltIn[] = {"public",         "dbo",
                                           "guest",          "db_owner",
                                           "db_datareader",  "db_datawriter",
                                           "db_ddladmin",    "db_securityadmin",
                                           "db_accessadmin", "db_backupoperator",
                                           "sysadmin",       "serveradmin"};
    for (const char* p : kBuiltIn) {
        if (SameName(p, name)) return true;
    }
    return FindPrincipal(Current(b), name, 0) != Current(b).principals.end() ||
           FindPrincipal(Master(b), name, 'L') != Master(b).principals.end();
}

// CREATE SCHEMA name [AUTHORIZATION owner]
Run CreateSchema(Parser& p, int line, bool first) {
    if (!first) {
        throw MakeErrorAt(line, 111, 15, 1, "'CREATE SCHEMA' must be the first statement in a query batch.", true);
    }
    const std::string name = p.acceptWord("AUTHORIZATION") ? "" : p.name();
    if (p.acceptWord("AUTHORIZATION")) p.name();
    EndOfStatement(p);
    return [name](Batch& b) {
        std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
        Database& db = Current(b);
        const bool taken =
            std::any_of(db.schemas.begin(), db.schemas.end(), [&](const auto& s) { return SameName(s.second, name); });
        if (taken) throw MakeError(2714, 16, 6, "There is already an object named '" + name + "' in the database.");
        const int id = db.schemas.rbegin()->first < 5 ? 5 : db.schemas.rbegin()->first + 1;
        db.schemas[id] = name;
        return Outcome{};
    };
}

// CREATE USER / ROLE / LOGIN name [FOR | FROM | WITH | AUTHORIZATION ...]
Run CreatePrincipal(Parser& p, const std::string& what, int line) {
    const std::string name = p.name();
    p.skipToStatementEnd();
    return [name, what, line](Batch& b) {
        std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
        const bool login = what == "LOGIN";
        Database& db = login ? Master(b) : Current(b);
        if (FindPrincipal(db, name, login ? 'L' : 0) != db.principals.end() ||
            (!login && (SameName(name, "dbo") || SameName(name, "public") || SameName(name, "guest")))) {
            if (login) throw MakeErrorAt(line, 15025, 16, 2, "The server principal '" + name + "' already exists.");
            throw MakeErrorAt(line, 15023, 16, 1,
                              "User, group, or role '" + name + "' already exists in the current database.");
        }
        db.principals.push_back(Principal{name,
                                          login            ? 'L'
                                          : what == "ROLE" ? 'R'
                                                           : 'S',
                                          5 + static_cast<int>(db.principals.size())});
        return Outcome{};
    };
}

// DROP SCHEMA / USER / ROLE / LOGIN [IF EXISTS] name
Run DropPrincipal(Parser& p, const std::string& what, int line) {
    const bool ifExists = p.isWord("IF") && p.isWord("EXISTS", 1);
    if (ifExists) {
        p.next();
        p.next();
    }
    const std::string name = p.name();
    EndOfStatement(p);
    return [name, what, ifExists, line](Batch& b) {
        std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
        if (what == "SCHEMA") {
            Database& db = Current(b);
            auto it = std::find_if(db.schemas.begin(), db.schemas.end(),
                                   [&](const auto& s) { return s.first >= 5 && SameName(s.second, name); });
            if (it != db.schemas.end()) {
                db.schemas.erase(it);
                return Outcome{};
            }
        } else {
            const bool login = what == "LOGIN";
            Database& db = login ? Master(b) : Current(b);
            auto it = FindPrincipal(db, name, login ? 'L' : what == "ROLE" ? 'R' : 'S');
            if (it != db.principals.end()) {
                db.principals.erase(it);
                return Outcome{};
            }
        }
        if (ifExists) return Outcome{};
        if (what == "LOGIN") {
            throw MakeErrorAt(line, 15151, 16, 1,
                              "Cannot drop the login '" + name +
                                  "', because it does not exist or you do not have "
                                  "permission.");
        }
        throw MakeErrorAt(line, 15151, 16, 1,
                          "Cannot drop the " + LowerAscii(what) + " '" + name +
                              "', because it does not exist or you do not have permission.");
    };
}

}  // namespace

bool IsSecurityStatement(const Parser& p) {
    const bool create = p.isWord("CREATE") || p.isWord("DROP");
    return (create && (p.isWord("SCHEMA", 1) || p.isWord("USER", 1) || p.isWord("LOGIN", 1) || p.isWord("ROLE", 1))) ||
           (p.isWord("ALTER") && (p.isWord("ROLE", 1) || p.isWord("USER", 1) || p.isWord("LOGIN", 1) ||
                                  p.isWord("AUTHORIZATION", 1) || p.isWord("SCHEMA", 1))) ||
           p.isWord("GRANT") || p.isWord("DENY") || p.isWord("REVOKE");
}

Run SecurityStatement(Parser& p, bool first) {
    const Token& verbToken = p.next();
    const int line = verbToken.line;
    const std::string verb = UpperAscii(verbToken.text);
    if (verb == "GRANT" || verb == "DENY" || verb == "REVOKE") return PermissionStatement(p, verb, line);
    const std::string what = UpperAscii(p.next().text);
    if (verb == "CREATE" && what == "SCHEMA") return CreateSchema(p, line, first);
    if (verb == "CREATE") return CreatePrincipal(p, what, line);
    if (verb == "DROP") return DropPrincipal(p, what, line);
    // ALTER ROLE ... ADD MEMBER, ALTER USER / LOGIN ... WITH, ALTER AUTHORIZATION,
    // ALTER SCHEMA ... TRANSFER: memberships and owners are not kept
    p.skipToStatementEnd();
    return [](Batch&) { return Outcome{}; };
}

// GRANT / DENY / REVOKE permission [, ...] [ON [class ::] object] {TO | FROM} principal [, ...] [WITH GRANT OPTION]
Run PermissionStatement(Parser& p, const std::string& verb, int line) {
    std::vector<std::string> permissions;
    std::string current;
    while (!p.isWord("ON") && !p.isWord("TO") && !p.isWord("FROM")) {
        if (p.atEnd()) p.syntaxError();
        if (p.acceptSymbol(",")) {
            permissions.push_back(current);
            current.clear();
            continue;
        }
        if (p.acceptSymbol("(")) {  // a column list
            p.skipParenthesized();
            continue;
        }
        current += (current.empty() ? "" : " ") + UpperAscii(p.next().text);
    }
    permissions.push_back(current);
    std::vector<std::string> object;
    if (p.acceptWord("ON")) {
        if (p.isSymbol("::", 1)) {
            p.next();
            p.next();
        }
        object = p.objectName();
    }
    if (!p.acceptWord("TO")) p.expectWord("FROM");
    std::vector<std::string> principals;
    do {
        const Token& who = p.next();  // PUBLIC is a keyword and a principal
        if (who.kind != TokenKind::Word && who.kind != TokenKind::QuotedName) p.syntaxErrorAt(who);
        principals.push_back(who.text);
    } while (p.acceptSymbol(","));
    p.skipToStatementEnd();
    return [verb, permissions, object, principals, line](Batch& b) {
        std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
        const DbObject* o = nullptr;
        if (!object.empty()) {
            o = FindObject(b, object);
            const bool schema =
                object.size() == 1 && std::any_of(Current(b).schemas.begin(), Current(b).schemas.end(),
                                                  [&](const auto& s) { return SameName(s.second, object[0]); });
            if (o == nullptr && !schema) {
                throw MakeErrorAt(line, 15151, 16, 1,
                                  "Cannot find the object '" + object.back() +
                                      "', because it does not exist or you do not have permission.");
            }
        }
        for (const std::string& who : principals) {
            if (!PrincipalExists(b, who)) {
                throw MakeErrorAt(
                    line, 15151, 16, 1,
                    "Cannot find the user '" + who + "', because it does not exist or you do not have permission.");
            }
        }
        Database& db = Current(b);
        const std::string on = o != nullptr ? o->name : object.empty() ? "" : object[0];
        for (const std::string& who : principals) {
            for (const std::string& what : permissions) {
                // a later statement on the same permission replaces the earlier one
                db.permissions.erase(std::remove_if(db.permissions.begin(), db.permissions.end(),
                                                    [&](const Permission& old) {
                                                        return old.permission == what && SameName(old.object, on) &&
                                                               SameName(old.principal, who);
                                                    }),
                                     db.permissions.end());
                if (verb != "REVOKE") db.permissions.push_back(Permission{verb == "GRANT" ? 'G' : 'D', what, on, who});
            }
        }
        return Outcome{};
    };
}

}  // namespace standin
