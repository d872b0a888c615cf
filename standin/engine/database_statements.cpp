#include "standin/engine/database_statements.h"

#include <memory>
#include <string>
#include <vector>

#include "standin/engine/database_files.h"

namespace standin {

namespace {

// A database is made and dropped outside transactions only.
void RefuseInTransaction(Batch& b, const std::string& statement) {
    if (b.session().transaction.active())
        throw MakeError(226, 16, 6, statement + " statement not allowed within multi-statement transaction.");
}

}  // namespace

// CREATE DATABASE name [ON ...] [LOG ON ...]
Run CreateDatabaseStatement(Parser& p) {
    p.expectWord("CREATE");
    p.expectWord("DATABASE");
    auto query = std::make_shared<CreateDatabaseRequest>(ParseCreateDatabase(p));
    EndOfStatement(p);
    return [query](Batch& b) {
        RefuseInTransaction(b, "CREATE DATABASE");
        CreateDatabase(b.state(), *query, b.session().mayCreateDatabases);
        return Outcome{false, 0, 0xFD, 0xCB};
    };
}

// DROP DATABASE [IF EXISTS] name [, name ...]
Run DropDatabaseStatement(Parser& p) {
    p.expectWord("DROP");
    p.expectWord("DATABASE");
    bool ifExists = false;
    if (p.isWord("IF") && p.isWord("EXISTS", 1)) {
        p.next();
        p.next();
        ifExists = true;
    }
    std::vector<std::string> names;
    do {
        names.push_back(p.name());
    } while (p.acceptSymbol(","));
    EndOfStatement(p);
    return [names, ifExists](Batch& b) {
        RefuseInTransaction(b, "DROP DATABASE");
        SqlError errors;
        for (const std::string& n : names) {
            try {
                DropDatabase(b.state(), n, ifExists);
            } catch (const SqlError& e) {
                errors.messages.insert(errors.messages.end(), e.messages.begin(), e.messages.end());
            }
        }
        if (!errors.messages.empty()) throw errors;
        return Outcome{false, 0, 0xFD, 0xCC};
    };
}

}  // namespace standin
