#include "standin/engine/catalog_statements.h"

#include <cstdlib>
#include <mutex>

#include "standin/engine/catalog_views.h"
#include "standin/engine/temporary_tables.h"
#include "standin/text.h"

namespace standin {

std::string JoinName(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '.';
        out += parts[i];
    }
    return out;
}

Database* DatabaseOf(Batch& b, const std::vector<std::string>& parts) {
    if (IsTempdbName(parts.back())) return b.state().findDatabase("tempdb");
    if (parts.size() >= 3 && !parts[parts.size() - 3].empty()) return b.state().findDatabase(parts[parts.size() - 3]);
    return b.state().findDatabase(b.session().database);
}

std::optional<std::vector<std::string>> NameParts(Batch& b, const std::string& text) {
    try {
        const std::vector<Token> tokens = Tokenize(text);
        Parser p(tokens, b.facts());
        std::vector<std::string> parts = p.objectName();
        if (!p.atEnd()) return std::nullopt;
        return parts;
    } catch (const LexError&) {
        return std::nullopt;
    } catch (const SqlError&) {
        return std::nullopt;
    }
}

DbObject* FindObject(Batch& b, const std::vector<std::string>& parts) {
    Database* db = DatabaseOf(b, parts);
    if (db == nullptr) return nullptr;
    auto it = db->objects.find(ObjectKey(b, parts));
    return it == db->objects.end() ? nullptr : &it->second;
}

std::string ObjectKey(Batch& b, const std::vector<std::string>& parts) {
    return IsTemporaryName(parts.back()) ? TemporaryTableKey(b.session(), parts.back()) : NameKey(parts.back());
}

// USE database
Run UseStatement(Parser& p) {
    p.expectWord("USE");
    const std::string name = p.name();
    EndOfStatement(p);
    return [name](Batch& b) {
        std::string actual;
        std::string old = b.session().database;
        Engine e(b.state(), b.session());
        if (!e.useDatabase(name, actual)) {
            throw MakeError(911, 16, 1,
                            "Database '" + name + "' does not exist. Make sure that the name is entered correctly.");
        }
        b.out().envChange(1, actual, old);
        b.info("Changed database context to '" + actual + "'.", 5701);
        return Outcome{};
    };
}

// KILL session-id
Run KillStatement(Parser& p) {
    p.expectWord("KILL");
    const Token& n = p.next();
    if (n.kind != TokenKind::Number || n.text.find('.') != std::string::npos) p.syntaxErrorAt(n);
    const long long spid = std::strtoll(n.text.c_str(), nullptr, 10);
    if (p.acceptWord("WITH")) p.expectWord("STATUSONLY");
    EndOfStatement(p);
    return [spid](Batch& b) {
        std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
        if (spid == b.session().spid) throw MakeError(6104, 16, 1, "Cannot use KILL to kill your own process.");
        if (IsBackgroundSession(static_cast<int>(spid)))
            throw MakeError(6107, 14, 1, "Only user processes can be killed.");
        if (spid > 32767 || !b.state().killSession(static_cast<int>(spid))) {
            throw MakeError(6106, 16, 2, "Process ID " + std::to_string(spid) + " is not an active process ID.");
        }
        return Outcome{};
    };
}

Outcome ListSessions(Batch& b, const std::vector<Expr>& args) {
    std::optional<Value> filter;
    if (!args.empty()) filter = args[0].eval(RowView{});
    ResultSet rs;
    {
        std::lock_guard<std::recursive_mutex> lock(b.state().mutex());
        rs = SessionList(b.state(), b.session().spid, filter);
    }
    b.out().resultSet(rs);
    b.out().done(kDoneCount | kDoneMore, 0xC1, rs.rows.size(), 0xFF);
    b.out().returnStatus(0);
    return Outcome{false, 0, 0xFE, 0xE0};
}

}  // namespace standin
