// The server's own catalogue as row sets: sysdatabases, sys.databases,
// sysobjects, sys.dm_exec_connections, and the session list of sp_who.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "standin/engine/server_state.h"
#include "standin/engine/values.h"

namespace standin {

// The view a FROM name refers to, or nothing when it names no catalogue
// view. Called under the state lock.
std::optional<ResultSet> CatalogView(ServerState& state, const std::string& currentDatabase,
                                     const std::vector<std::string>& nameParts);

// sp_who's rows; filter: a login name, a session id or 'active'.
ResultSet SessionList(ServerState& state, int callerSpid, const std::optional<Value>& filter);

bool IsBackgroundSession(int spid);

}  // namespace standin
