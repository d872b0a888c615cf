#include "standin/engine/maintenance_statements.h"

#include <algorithm>
#include <mutex>

#include "standin/engine/catalog_statements.h"
#include "standin/text.h"

namespace standin {

namespace {

// The part (index or statistics) of the table, or the end of the list.
std::vector<Database::Part>::iterator FindPart(Database& db, char kind, const std::string& table,
                                               const std::string& name) {
    return std::find_if(db.parts.begin(), db.parts.end(), [&](const Database::Part& part) {
        return part.kind == kind && SameName(part.table, table) && SameName(part.name, name);
    });
}

DbObject& TableOf(Batch& b, const std::vector<std::string>& parts, int line) {
    DbObject* t = FindObject(b, parts);
    if (t == nullptr || (t->kind != ObjectKind::Table && t->kind != ObjectKind::View)) {
        throw MakeErrorAt(line, 208, 16, 1, "Invalid object name '" + JoinName(parts) + "'.");
    }
    return *t;
}

// CREATE STATISTICS name ON table (columns) [WITH ...]
Run CreateStatistics(Parser& p, int line) {
    const std::string name = p.name();
    p.expectWord("ON");
    const std::vector<std::string> table = p.objectName();
    p.skipToStatementEnd();
    return [name, table, line](Batch& b) {
        std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
        DbObject& t = TableOf(b, table, line);
        Database& db = *DatabaseOf(b, table);
        if (FindPart(db, 'S', t.name, name) != db.parts.end() || FindPart(db, 'I', t.name, name) != db.parts.end()) {
            throw MakeErrorAt(line, 1913, 16, 1,
                              "The operation failed because an index or statistics with name '" + name +
                                  "' already exists on table '" + JoinName(table) + "'.");
        }
        db.parts.push_back(Database::Part{'S', t.name, name});
        return Outcome{};
    };
}

// DROP INDEX name ON table | table.name [, ...]; DROP STATISTICS table.name [, ...]
Run DropParts(Parser& p, char kind, int line) {
    std::vector<std::pair<std::vector<std::string>, std::string>> dropped;  // table, name
    do {
        std::vector<std::string> parts = p.objectName();
        if (kind == 'I' && p.acceptWord("ON")) {
            dropped.emplace_back(p.objectName(), parts.back());
        } else {
            if (parts.size() < 2) p.syntaxError();
            const std::string name = parts.back();
            parts.pop_back();
            dropped.emplace_back(parts, name);
        }
    } while (p.acceptSymbol(","));
    p.skipToStatementEnd();
    return [dropped, kind, line](Batch& b) {
        std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
        SqlError errors;
        for (const auto& [table, name] : dropped) {
            Database* db = DatabaseOf(b, table);
            auto it = db == nullptr ? std::vector<Database::Part>::iterator{} : FindPart(*db, kind, table.back(), name);
            if (db == nullptr || it == db->parts.end()) {
                errors.messages.push_back(MakeErrorAt(line, 3701, 11, 7,
                                                      std::string("Cannot drop the ") +
                                                          (kind == 'I' ? "index" : "statistics") + " '" +
                                                          JoinName(table) + "." + name +
                                                          "', because it does not exist or you do not have "
                                                          "permission.")
                                              .messages[0]);
                continue;
            }
            db->parts.erase(it);
        }
        if (!errors.messages.empty()) throw errors;
        return Outcome{};
    };
}

// UPDATE STATISTICS table [name | (names)] [WITH ...]
Run UpdateStatistics(Parser& p, int line) {
    const std::vector<std::string> table = p.objectName();
    p.skipToStatementEnd();
    return [table, line](Batch& b) {
        std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
        TableOf(b, table, line);
        return Outcome{};
    };
}

// ALTER DATABASE {name | CURRENT} {SET option ... | MODIFY ... | COLLATE ...}
Run AlterDatabase(Parser& p, int line) {
    const std::string name = p.acceptWord("CURRENT") ? "" : p.name();
    // its options run to the next statement; SET and WITH ROLLBACK belong to them
    int depth = 0;
    while (!p.atEnd() && !(depth == 0 && p.isSymbol(";"))) {
        if (depth == 0 && IsStatementStart(p.peek()) && !p.isWord("SET") && !p.isWord("ROLLBACK")) break;
        if (p.isSymbol("(")) ++depth;
        if (p.isSymbol(")")) --depth;
        p.next();
    }
    return [name, line](Batch& b) {
        std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
        if (!name.empty() && b.state().findDatabase(name) == nullptr) {
            throw MakeErrorAt(line, 5011, 14, 5,
                              "User does not have permission to alter database '" + name +
                                  "', the database does not exist, or the database is not in a state that allows "
                                  "access checks.");
        }
        return Outcome{};
    };
}

// DBCC command [( arguments )] [WITH options]
Run Dbcc(Parser& p, int line) {
    const Token& command = p.next();
    if (command.kind != TokenKind::Word) p.syntaxErrorAt(command);
    const std::string what = UpperAscii(command.text);
    static const char* const kKnown[] = {"CHECKDB",         "CHECKTABLE",       "CHECKALLOC",    "CHECKCATALOG",
                                         "CHECKIDENT",      "CHECKCONSTRAINTS", "FREEPROCCACHE", "DROPCLEANBUFFERS",
                                         "FREESYSTEMCACHE", "SHRINKDATABASE",   "SHRINKFILE",    "UPDATEUSAGE",
                                         "TRACEON",         "TRACEOFF",         "CLEANTABLE",    "FLUSHPROCINDB"};
    if (std::none_of(std::begin(kKnown), std::end(kKnown), [&](const char* k) { return what == k; })) {
        throw MakeErrorAt(line, 2526, 16, 3,
                          "Incorrect DBCC statement. Check the documentation for the correct DBCC syntax and "
                          "options.",
                          true);
    }
    bool quiet = false;
    int depth = 0;
    while (!p.atEnd() && !(depth == 0 && p.atStatementEnd())) {
        if (p.isSymbol("(")) ++depth;
        if (p.isSymbol(")")) --depth;
        quiet = quiet || p.isWord("NO_INFOMSGS");
        p.next();
    }
    return [quiet, line](Batch& b) {
        if (!quiet) {
            b.info("DBCC execution completed. If DBCC printed error messages, contact your system administrator.", 2528,
                   line);
        }
        return Outcome{};
    };
}

Run Nothing(Parser& p) {
    p.skipToStatementEnd();
    return [](Batch&) { return Outcome{}; };
}

}  // namespace

bool IsMaintenanceStatement(const Parser& p) {
    return p.isWord("CHECKPOINT") || p.isWord("DBCC") || p.isWord("RECONFIGURE") ||
           ((p.isWord("CREATE") || p.isWord("DROP") || p.isWord("UPDATE")) && p.isWord("STATISTICS", 1)) ||
           (p.isWord("DROP") && p.isWord("INDEX", 1)) ||
           (p.isWord("ALTER") && (p.isWord("DATABASE", 1) || p.isWord("INDEX", 1)));
}

Run MaintenanceStatement(Parser& p) {
    const Token& first = p.next();
    const int line = first.line;
    const std::string verb = UpperAscii(first.text);
    if (verb == "CHECKPOINT" || verb == "RECONFIGURE") {
        return Nothing(p);
    }
    if (verb == "DBCC") return Dbcc(p, line);
    const std::string what = UpperAscii(p.next().text);
    if (verb == "CREATE") return CreateStatistics(p, line);
    if (verb == "UPDATE") return UpdateStatistics(p, line);
    if (verb == "DROP") return DropParts(p, what == "INDEX" ? 'I' : 'S', line);
    if (what == "DATABASE") return AlterDatabase(p, line);
    return Nothing(p);  // ALTER INDEX ... REBUILD / REORGANIZE / DISABLE: the data has no indexes to change
}

void RecordIndex(Batch& b, const std::vector<std::string>& table, const std::string& name, int line) {
    Database* db = DatabaseOf(b, table);
    if (db == nullptr) return;
    if (FindPart(*db, 'I', table.back(), name) != db->parts.end() ||
        FindPart(*db, 'S', table.back(), name) != db->parts.end()) {
        throw MakeErrorAt(line, 1913, 16, 1,
                          "The operation failed because an index or statistics with name '" + name +
                              "' already exists on table '" + JoinName(table) + "'.");
    }
    db->parts.push_back(Database::Part{'I', table.back(), name});
}

}  // namespace standin
