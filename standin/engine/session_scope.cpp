#include "standin/engine/session_scope.h"

#include <mutex>

#include "standin/text.h"

namespace standin {

SessionScope EnterScope(const SessionContext& session) {
    SessionScope s{session.database, session.noCount, session.implicitTransactions, session.xactAbort, {}};
    for (const auto& [name, held] : session.temporaryTables) s.temporaryTables.insert(name);
    return s;
}

void LeaveScope(ServerState& state, SessionContext& session, const SessionScope& scope, TokenWriter& out) {
    std::lock_guard<std::recursive_mutex> lock(state.mutex());
    Database* tempdb = state.findDatabase("tempdb");
    for (auto it = session.temporaryTables.begin(); it != session.temporaryTables.end();) {
        if (scope.temporaryTables.count(it->first) > 0) {
            ++it;
            continue;
        }
        if (tempdb != nullptr) tempdb->objects.erase(NameKey(it->second));
        it = session.temporaryTables.erase(it);
    }
    session.noCount = scope.noCount;
    session.implicitTransactions = scope.implicitTransactions;
    session.xactAbort = scope.xactAbort;
    if (SameName(session.database, scope.database)) return;
    std::string actual;
    const std::string inside = session.database;
    if (Engine(state, session).useDatabase(scope.database, actual)) out.envChange(1, actual, inside);
}

}  // namespace standin
