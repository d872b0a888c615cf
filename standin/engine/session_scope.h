// The scope of dynamic SQL (sp_executesql): a USE, the SET options and the
// temporary tables made inside it last until it ends, as in SQL Server.
#pragma once

#include <set>
#include <string>

#include "standin/engine/engine.h"

namespace standin {

struct SessionScope {
    std::string database;
    bool noCount = false;
    bool implicitTransactions = false;
    bool xactAbort = false;
    std::set<std::string> temporaryTables;  // by NameKey, those made before it
};

SessionScope EnterScope(const SessionContext& session);
// Back to the session as it was when the scope began: a changed database is
// announced (ENVCHANGE), temporary tables made inside are dropped.
void LeaveScope(ServerState& state, SessionContext& session, const SessionScope& scope, TokenWriter& out);

}  // namespace standin
