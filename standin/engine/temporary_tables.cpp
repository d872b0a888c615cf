#include "standin/engine/temporary_tables.h"

#include <algorithm>
#include <cstdio>

#include "standin/text.h"

namespace standin {

bool IsTemporaryName(const std::string& name) { return name.size() > 1 && name[0] == '#' && name[1] != '#'; }

bool IsTempdbName(const std::string& name) { return !name.empty() && name[0] == '#'; }

std::string TemporaryTableKey(const SessionContext& session, const std::string& name) {
    const auto it = session.temporaryTables.find(NameKey(name));
    return NameKey(it == session.temporaryTables.end() ? name : it->second);
}

std::string NewTemporaryTableName(ServerState& state, SessionContext& session, const std::string& name) {
    char suffix[16];
    (void)std::snprintf(suffix, sizeof suffix, "%012X", static_cast<unsigned>(state.newObjectId()));
    std::string held = name;
    if (held.size() < 116) held.append(116 - held.size(), '_');
    held += suffix;
    session.temporaryTables[NameKey(name)] = held;
    return held;
}

void NoteGlobalTemporaryTable(SessionContext& session, const std::string& key, int id) {
    if (key.compare(0, 2, "##") == 0) session.globalTables[key] = id;
}

void DropTemporaryTables(ServerState& state, SessionContext& session) {
    Database* tempdb = state.findDatabase("tempdb");
    for (const auto& [name, held] : session.temporaryTables) {
        if (tempdb != nullptr) tempdb->objects.erase(NameKey(held));
    }
    session.temporaryTables.clear();
    for (const auto& [key, id] : session.globalTables) state.leftGlobalTables()[key] = id;
    session.globalTables.clear();
    DropLeftGlobalTables(state, session);
}

void DropLeftGlobalTables(ServerState& state, SessionContext& session) {
    if (!session.transaction.active()) session.transaction.forgetHeld();
    Database* tempdb = state.findDatabase("tempdb");
    auto& left = state.leftGlobalTables();
    for (auto it = left.begin(); it != left.end();) {
        const std::set<const Transaction*>& all = state.transactions();
        if (std::any_of(all.begin(), all.end(), [&](const Transaction* t) { return t->holds(it->first); })) {
            ++it;
            continue;
        }
        // the same table: one dropped and made again since is another's
        if (tempdb != nullptr) {
            const auto table = tempdb->objects.find(it->first);
            if (table != tempdb->objects.end() && table->second.id == it->second) tempdb->objects.erase(table);
        }
        it = left.erase(it);
    }
}

}  // namespace standin
