#include "standin/engine/temporary_tables.h"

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

void DropTemporaryTables(ServerState& state, SessionContext& session) {
    Database* tempdb = state.findDatabase("tempdb");
    for (const auto& [name, held] : session.temporaryTables) {
        if (tempdb != nullptr) tempdb->objects.erase(NameKey(held));
    }
    session.temporaryTables.clear();
}

}  // namespace standin
