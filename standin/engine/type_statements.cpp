#include "standin/engine/type_statements.h"

#include <algorithm>
#include <mutex>

#include "standin/engine/catalog_statements.h"
#include "standin/text.h"

namespace standin {

namespace {

std::vector<Database::UserType>::iterator FindType(Database& db, char kind, const std::string& name) {
    return std::find_if(db.types.begin(), db.types.end(),
                        [&](const Database::UserType& t) { return t.kind == kind && SameName(t.name, name); });
}

}  // namespace

bool IsTypeStatement(const Parser& p) {
    return (p.isWord("CREATE") || p.isWord("DROP")) &&
           (p.isWord("TYPE", 1) || (p.isWord("XML", 1) && p.isWord("SCHEMA", 2)));
}

Run TypeStatement(Parser& p) {
    const Token& verbToken = p.next();
    const int line = verbToken.line;
    const bool create = UpperAscii(verbToken.text) == "CREATE";
    const char kind = p.acceptWord("TYPE") ? 'T' : 'X';
    if (kind == 'X') {
        p.expectWord("XML");
        p.expectWord("SCHEMA");
        p.expectWord("COLLECTION");
    }
    bool ifExists = false;
    if (!create && p.isWord("IF") && p.isWord("EXISTS", 1)) {
        p.next();
        p.next();
        ifExists = true;
    }
    const std::vector<std::string> parts = p.objectName();
    const std::string schema = parts.size() >= 2 && !parts[parts.size() - 2].empty() ? parts[parts.size() - 2] : "dbo";
    const size_t start = p.peek().begin;
    std::optional<Expr> text;
    if (create && kind == 'X') {
        p.expectWord("AS");
        text = p.expression();
        EndOfStatement(p);
    } else if (create) {
        // FROM base type [NULL | NOT NULL], or AS TABLE (columns ...)
        if (p.acceptWord("FROM")) {
            p.typeName();
            if (!p.acceptWord("NULL") && p.acceptWord("NOT")) p.expectWord("NULL");
            EndOfStatement(p);
        } else {
            p.expectWord("AS");
            p.expectWord("TABLE");
            p.skipToStatementEnd();
        }
    } else {
        EndOfStatement(p);
    }
    const size_t end = p.peek().begin;
    return [parts, schema, kind, create, ifExists, text, start, end, line](Batch& b) {
        std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
        Database* db = DatabaseOf(b, parts);
        if (db == nullptr)
            throw MakeErrorAt(line, 911, 16, 1, "Database '" + b.session().database + "' does not exist.");
        const std::string& name = parts.back();
        auto it = FindType(*db, kind, name);
        if (create) {
            if (it != db->types.end()) {
                if (kind == 'X') {
                    throw MakeErrorAt(line, 2714, 16, 6,
                                      "There is already an object named '" + name + "' in the database.");
                }
                throw MakeErrorAt(line, 219, 16, 1,
                                  "The type '" + schema + "." + name +
                                      "' already exists, or you do not have permission to create it.");
            }
            const std::string definition =
                text ? ValueText(text->eval(RowView{})) : b.text().substr(start, end - start);
            db->types.push_back(Database::UserType{kind, schema, name, definition});
            return Outcome{};
        }
        if (it == db->types.end()) {
            if (ifExists) return Outcome{};
            if (kind == 'X') {
                throw MakeErrorAt(line, 6314, 16, 1,
                                  "Collection specified does not exist in metadata : '" + name + "'");
            }
            throw MakeErrorAt(
                line, 218, 16, 1,
                "Cannot find the type '" + name + "', because it does not exist or you do not have permission.");
        }
        db->types.erase(it);
        return Outcome{};
    };
}

}  // namespace standin
