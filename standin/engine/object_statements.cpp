#include "standin/engine/object_statements.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "standin/engine/catalog_statements.h"
#include "standin/engine/conversions.h"
#include "standin/engine/dynamic_statements.h"
#include "standin/engine/maintenance_statements.h"
#include "standin/engine/system_procedures.h"
#include "standin/engine/temporary_tables.h"
#include "standin/text.h"

namespace standin {

namespace {

const char* KindWord(ObjectKind k) {
    switch (k) {
        case ObjectKind::Table: return "TABLE";
        case ObjectKind::View: return "VIEW";
        case ObjectKind::Procedure: return "PROCEDURE";
        case ObjectKind::Function: return "FUNCTION";
        case ObjectKind::Trigger: return "TRIGGER";
    }
    return "TABLE";
}

bool KindFromWord(const std::string& word, ObjectKind& kind) {
    const std::string w = UpperAscii(word);
    if (w == "TABLE")
        kind = ObjectKind::Table;
    else if (w == "VIEW")
        kind = ObjectKind::View;
    else if (w == "PROCEDURE" || w == "PROC")
        kind = ObjectKind::Procedure;
    else if (w == "FUNCTION")
        kind = ObjectKind::Function;
    else if (w == "TRIGGER")
        kind = ObjectKind::Trigger;
    else
        return false;
    return true;
}

// The command codes of the DONE after a CREATE or DROP, as SQL Server sends
// them; 0 where it sends none of its own.
uint16_t CreateCommand(ObjectKind k) { return k == ObjectKind::Table ? 0xC6 : k == ObjectKind::View ? 0xCF : 0; }
uint16_t DropCommand(ObjectKind k) { return k == ObjectKind::Table ? 0xC7 : k == ObjectKind::View ? 0xD0 : 0; }

// A DEFAULT's value, worked out at each INSERT that leaves its column out.
std::function<Value()> DefaultOf(const Expr& e) {
    auto eval = e.eval;
    return [eval] { return eval(RowView{}); };
}

void SkipElement(Parser& p) {
    int depth = 0;
    while (true) {
        if (p.atEnd()) p.syntaxError();
        if (depth == 0 && (p.isSymbol(",") || p.isSymbol(")"))) return;
        if (p.isSymbol("(")) ++depth;
        if (p.isSymbol(")")) --depth;
        p.next();
    }
}

// Column definitions and table constraints, separated by commas.
void ParseColumns(Parser& p, DbObject& obj, bool inParentheses = false) {
    do {
        if (p.isWord("CONSTRAINT") || p.isWord("PRIMARY") || p.isWord("UNIQUE") || p.isWord("FOREIGN") ||
            p.isWord("CHECK") || p.isWord("INDEX")) {
            SkipElement(p);
            continue;
        }
        TableColumn c;
        c.column.name = p.name();
        if (!p.isName()) p.syntaxError();
        const std::string name = c.column.name;
        c.column = p.typeName();
        c.column.name = name;
        // column attributes
        while (!p.isSymbol(",") && !p.isSymbol(")") && (inParentheses || !p.atStatementEnd())) {
            if (p.atEnd()) p.syntaxError();
            if (p.acceptWord("IDENTITY")) {
                c.identity = true;
                if (p.acceptSymbol("(")) {
                    const Token& seed = p.next();
                    obj.nextIdentity = std::strtoll(seed.text.c_str(), nullptr, 10);
                    while (!p.acceptSymbol(")")) {
                        if (p.atEnd()) p.syntaxError();
                        p.next();
                    }
                }
            } else if (p.isWord("NOT") && p.isWord("NULL", 1)) {
                p.next();
                p.next();
                c.notNull = true;
            } else if (p.acceptWord("DEFAULT")) {
                c.fallback = DefaultOf(p.expression());
            } else if (p.acceptSymbol("(")) {
                p.skipParenthesized();
            } else {
                p.next();
            }
        }
        for (const TableColumn& other : obj.columns) {
            if (SameName(other.column.name, c.column.name)) {
                throw MakeError(2705, 16, 3,
                                "Column names in each table must be unique. Column name '" + c.column.name +
                                    "' in table '" + obj.name + "' is specified more than once.",
                                false);
            }
        }
        obj.columns.push_back(c);
    } while (p.acceptSymbol(","));
}

void ParseTableBody(Parser& p, DbObject& obj) {
    p.expectSymbol("(");
    ParseColumns(p, obj, true);
    p.expectSymbol(")");
}

}  // namespace

// CREATE TABLE / VIEW / PROCEDURE / FUNCTION / TRIGGER, and ALTER of the last four
Run CreateObjectStatement(Parser& p, Batch& batch, bool first) {
    const Token& verb = p.next();
    bool alter = UpperAscii(verb.text) == "ALTER";
    bool orAlter = false;
    // the whole batch is kept as the definition, as it would CREATE the object:
    // ALTER stands as CREATE there, and OR ALTER is left out
    std::string definition = batch.text();
    if (alter) definition.replace(verb.begin, verb.end - verb.begin, "CREATE");
    if (!alter && p.isWord("OR") && p.isWord("ALTER", 1)) {
        const Token& orToken = p.next();
        const Token& alterToken = p.next();
        definition.erase(alterToken.begin, alterToken.end - alterToken.begin);
        definition.erase(orToken.begin, orToken.end - orToken.begin);
        orAlter = true;
    }
    const Token& kindToken = p.next();
    ObjectKind kind = ObjectKind::Table;
    if (kindToken.kind != TokenKind::Word || !KindFromWord(kindToken.text, kind)) p.syntaxErrorAt(kindToken);
    if ((alter || orAlter) && kind == ObjectKind::Table) p.syntaxErrorAt(kindToken);
    const std::vector<std::string> parts = p.objectName();
    DbObject obj;
    obj.kind = kind;
    obj.name = parts.back();
    if (parts.size() >= 2 && !parts[parts.size() - 2].empty()) obj.schema = parts[parts.size() - 2];
    if (kind != ObjectKind::Table) obj.definition = definition;
    std::vector<std::string> parent;
    if (kind == ObjectKind::Table) {
        ParseTableBody(p, obj);
        while (p.acceptWord("ON") || p.acceptWord("TEXTIMAGE_ON")) p.name();
        EndOfStatement(p);
    } else {
        if (!first) {
            const std::string what = kind == ObjectKind::View        ? "CREATE VIEW"
                                     : kind == ObjectKind::Procedure ? "CREATE/ALTER PROCEDURE"
                                     : kind == ObjectKind::Function  ? "CREATE FUNCTION"
                                                                     : "CREATE TRIGGER";
            throw MakeErrorAt(verb.line, 111, 15, 1, "'" + what + "' must be the first statement in a query batch.",
                              true);
        }
        if (kind == ObjectKind::Trigger) {
            p.expectWord("ON");
            parent = p.objectName();
        }
        // the body runs to the end of the batch; it is kept, not executed
        bool sawAs = false;
        while (!p.atEnd()) {
            const Token& b = p.next();
            sawAs = sawAs || (b.kind == TokenKind::Word && UpperAscii(b.text) == "AS");
        }
        if (!sawAs) p.syntaxError();
    }
    const int line = verb.line;
    return [parts, obj, parent, alter, orAlter, line](Batch& b) {
        std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
        Database* db = DatabaseOf(b, parts);
        if (db == nullptr) {
            throw MakeError(2702, 16, 2, "Database '" + parts[parts.size() - 3] + "' does not exist.");
        }
        std::string key = ObjectKey(b, parts);
        auto it = db->objects.find(key);
        if (alter || (orAlter && it != db->objects.end() && it->second.kind == obj.kind)) {
            if (it == db->objects.end() || it->second.kind != obj.kind) {
                throw MakeErrorAt(line, 208, 16, 6, "Invalid object name '" + obj.name + "'.");
            }
            b.session().transaction.willChange(*db, key);
            it->second.definition = obj.definition;
            return Outcome{};
        }
        if (!db->schemas.empty() && std::none_of(db->schemas.begin(), db->schemas.end(),
                                                 [&](const auto& s) { return SameName(s.second, obj.schema); })) {
            throw MakeErrorAt(line, 2760, 16, 1,
                              "The specified schema name \"" + obj.schema +
                                  "\" either does not exist or you do not have permission to use it.");
        }
        if (it != db->objects.end()) {
            throw MakeError(2714, 16, obj.kind == ObjectKind::Table ? 6 : 3,
                            "There is already an object named '" + obj.name + "' in the database.");
        }
        DbObject o = obj;
        if (IsTemporaryName(parts.back())) {
            o.name = NewTemporaryTableName(b.state(), b.session(), parts.back());
            key = NameKey(o.name);
        }
        if (o.kind == ObjectKind::Trigger) {
            auto t = db->objects.find(NameKey(parent.back()));
            if (t == db->objects.end() || (t->second.kind != ObjectKind::Table && t->second.kind != ObjectKind::View)) {
                throw MakeError(
                    8197, 16, 4,
                    "The object '" + JoinName(parent) + "' does not exist or is invalid for this operation.");
            }
            o.parent = t->second.name;
        }
        o.id = b.state().newObjectId();
        o.created = Now1900();
        b.session().transaction.willChange(*db, key);
        db->objects[key] = o;
        NoteGlobalTemporaryTable(b.session(), key, o.id);
        return Outcome{false, 0, 0xFD, CreateCommand(o.kind)};
    };
}

// DROP TABLE / VIEW / PROCEDURE / FUNCTION / TRIGGER [IF EXISTS] name [, name ...]
Run DropObjectStatement(Parser& p) {
    p.expectWord("DROP");
    const Token& kindToken = p.next();
    ObjectKind kind = ObjectKind::Table;
    if (kindToken.kind != TokenKind::Word || !KindFromWord(kindToken.text, kind)) p.syntaxErrorAt(kindToken);
    bool ifExists = false;
    if (p.isWord("IF") && p.isWord("EXISTS", 1)) {
        p.next();
        p.next();
        ifExists = true;
    }
    std::vector<std::vector<std::string>> names;
    do {
        names.push_back(p.objectName());
    } while (p.acceptSymbol(","));
    EndOfStatement(p);
    return [names, kind, ifExists](Batch& b) {
        std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
        SqlError errors;
        for (const auto& parts : names) {
            Database* db = DatabaseOf(b, parts);
            auto it = db ? db->objects.find(ObjectKey(b, parts)) : std::map<std::string, DbObject>::iterator();
            if (db == nullptr || it == db->objects.end()) {
                if (!ifExists) {
                    errors.messages.push_back(
                        MakeError(3701, 11, 5,
                                  "Cannot drop the " + LowerAscii(KindWord(kind)) + " '" + JoinName(parts) +
                                      "', because it does not exist or you do not have permission.")
                            .messages[0]);
                }
                continue;
            }
            if (it->second.kind != kind) {
                const std::string n = JoinName(parts);
                errors.messages.push_back(MakeError(3705, 16, 1,
                                                    std::string("Cannot use DROP ") + KindWord(kind) + " with '" + n +
                                                        "' because '" + n + "' is a " +
                                                        LowerAscii(KindWord(it->second.kind)) + ". Use DROP " +
                                                        KindWord(it->second.kind) + ".")
                                              .messages[0]);
                continue;
            }
            const std::string dropped = it->second.name;
            b.session().transaction.willChange(*db, it->first);
            db->objects.erase(it);
            if (kind == ObjectKind::Table) {  // its triggers go with it
                for (auto o = db->objects.begin(); o != db->objects.end();) {
                    if (o->second.kind == ObjectKind::Trigger && SameName(o->second.parent, dropped)) {
                        b.session().transaction.willChange(*db, o->first);
                        o = db->objects.erase(o);
                    } else {
                        ++o;
                    }
                }
            }
        }
        if (!errors.messages.empty()) throw errors;
        return Outcome{false, 0, 0xFD, DropCommand(kind)};
    };
}

// ALTER TABLE name {ADD column definitions | other changes}
Run AlterTableStatement(Parser& p) {
    const int line = p.next().line;
    p.expectWord("TABLE");
    const std::vector<std::string> parts = p.objectName();
    DbObject added;
    std::string defaultFor;  // ADD [CONSTRAINT name] DEFAULT value FOR column
    std::function<Value()> fallback;
    const bool named = p.isWord("CONSTRAINT", 1);
    if (p.isWord("ADD") && (named ? p.isWord("DEFAULT", 3) : p.isWord("DEFAULT", 1))) {
        p.next();
        if (p.acceptWord("CONSTRAINT")) p.name();
        p.expectWord("DEFAULT");
        fallback = DefaultOf(p.expression());
        p.expectWord("FOR");
        defaultFor = p.name();
    } else if (p.isWord("ADD") && !named && !p.isWord("PRIMARY", 1) && !p.isWord("UNIQUE", 1) &&
               !p.isWord("FOREIGN", 1) && !p.isWord("CHECK", 1)) {
        p.next();
        ParseColumns(p, added);
    }
    p.skipToStatementEnd();
    return [parts, added, defaultFor, fallback, line](Batch& b) {
        std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
        DbObject* t = FindObject(b, parts);
        if (t == nullptr || t->kind != ObjectKind::Table) {
            throw MakeErrorAt(line, 4902, 16, 1,
                              "Cannot find the object \"" + JoinName(parts) +
                                  "\" because it does not exist or you do not have permissions.");
        }
        for (const TableColumn& c : added.columns) {
            for (const TableColumn& old : t->columns) {
                if (SameName(old.column.name, c.column.name)) {
                    throw MakeError(2705, 16, 4,
                                    "Column names in each table must be unique. Column name '" + c.column.name +
                                        "' in table '" + t->name + "' is specified more than once.");
                }
            }
        }
        if (!defaultFor.empty()) {
            auto c = std::find_if(t->columns.begin(), t->columns.end(),
                                  [&](const TableColumn& col) { return SameName(col.column.name, defaultFor); });
            if (c == t->columns.end() || c->identity) {
                throw MakeErrorAt(line, 1752, 16, 0,
                                  "Column '" + defaultFor + "' in table '" + t->name +
                                      "' is invalid for creating a default constraint.");
            }
            b.session().transaction.willChange(*DatabaseOf(b, parts), ObjectKey(b, parts));
            c->fallback = fallback;
            return Outcome{};
        }
        b.session().transaction.willChange(*DatabaseOf(b, parts), ObjectKey(b, parts));
        for (const TableColumn& c : added.columns) {
            t->columns.push_back(c);
            for (auto& r : t->rows) r.values.push_back(NullValue());
        }
        return Outcome{};
    };
}

// CREATE [UNIQUE] [CLUSTERED | NONCLUSTERED] INDEX name ON table (columns): indexes
// are not kept, but the table must exist
Run CreateIndexStatement(Parser& p) {
    const int line = p.next().line;
    p.acceptWord("UNIQUE");
    if (!p.acceptWord("CLUSTERED")) p.acceptWord("NONCLUSTERED");
    p.expectWord("INDEX");
    const std::string name = p.name();
    p.expectWord("ON");
    const std::vector<std::string> parts = p.objectName();
    p.skipToStatementEnd();
    return [parts, name, line](Batch& b) {
        std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
        DbObject* t = FindObject(b, parts);
        if (t == nullptr || (t->kind != ObjectKind::Table && t->kind != ObjectKind::View)) {
            throw MakeErrorAt(line, 1088, 16, 12,
                              "Cannot find the object \"" + JoinName(parts) +
                                  "\" because it does not exist or you do not have permissions.");
        }
        RecordIndex(b, parts, name, line);
        return Outcome{false, 0, 0xFD, 0xC8};
    };
}

// EXEC [@status =] name [arguments] / a procedure named first in a batch
Run CallStatement(Parser& p, Batch& batch) {
    const int line = p.peek().line;
    std::string status;  // the variable that takes the procedure's return status
    if (p.peek().kind == TokenKind::Variable && p.isSymbol("=", 1)) {
        const Token& v = p.next();
        p.next();
        status = UpperAscii(v.text);
        if (!batch.isDeclared(status)) {
            throw MakeErrorAt(v.line, 137, 15, 2, "Must declare the scalar variable \"" + v.text + "\".", true);
        }
    }
    std::vector<std::string> parts = p.objectName();
    std::vector<Argument> args;
    if (!p.atStatementEnd() || p.isWord("DEFAULT")) {
        do {
            Argument a;
            if (p.peek().kind == TokenKind::Variable && p.isSymbol("=", 1)) {
                a.name = UpperAscii(p.next().text);
                p.next();
            }
            if (p.acceptWord("DEFAULT")) {
                a.isDefault = true;
                a.value = Expr{[](const RowView&) { return NullValue(); }, {}, "", false, false};
            } else {
                const bool variable = p.peek().kind == TokenKind::Variable;
                const std::string named = UpperAscii(p.peek().text);
                a.value = p.expression();
                if (p.acceptWord("OUTPUT") || p.acceptWord("OUT")) {
                    if (!variable) p.syntaxError();
                    a.output = named;
                }
            }
            args.push_back(a);
        } while (p.acceptSymbol(","));
    }
    EndOfStatement(p);
    return [parts, args, line, status](Batch& b) {
        const std::string& proc = parts.back();
        if (SameName(proc, "sp_who")) {
            std::vector<Expr> values;
            for (const Argument& a : args) values.push_back(a.value);
            if (!status.empty()) b.assign(status, IntValue(0));
            return ListSessions(b, values);
        }
        if (std::optional<Outcome> done = SystemProcedure(b, proc, args, line)) {
            if (!status.empty()) b.assign(status, IntValue(0));
            return *done;
        }
        std::string definition;
        bool exists = false;
        {
            std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
            const DbObject* o = FindObject(b, parts);
            exists = o != nullptr && o->kind == ObjectKind::Procedure;
            if (exists) definition = o->definition;
        }
        if (!exists) {
            throw MakeErrorAt(line, 2812, 16, 62, "Could not find stored procedure '" + JoinName(parts) + "'.");
        }
        const int64_t returned = definition.empty() ? 0 : RunProcedure(b, proc, definition, args);
        if (!status.empty()) b.assign(status, IntValue(returned));
        b.out().returnStatus(static_cast<int32_t>(returned));
        return Outcome{false, 0, 0xFE, 0xE0};
    };
}

}  // namespace standin
