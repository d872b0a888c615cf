// Temporary tables (#name): each session's own, held in tempdb under a name
// of its own (the name, underscores to 116 characters and a number of 12
// hexadecimal digits, as SQL Server names them), gone when the session ends.
// Global ones (##name), seen by every session, go when the session that made
// them ends, or later, once no other session's open transaction that changed
// one holds it.
#pragma once

#include <string>

#include "standin/engine/engine.h"

namespace standin {

// "#t", not "##t" (a global one, held in tempdb under its own name).
bool IsTemporaryName(const std::string& name);
// A name held in tempdb: a temporary table's, local or global.
bool IsTempdbName(const std::string& name);
// The key in tempdb of the session's table of this name (that of a table
// that does not exist when it has none).
std::string TemporaryTableKey(const SessionContext& session, const std::string& name);
// The name in tempdb of a new table of the session (under the state lock).
std::string NewTemporaryTableName(ServerState& state, SessionContext& session, const std::string& name);
// Notes the session as the maker of a new global one (under the state lock).
void NoteGlobalTemporaryTable(SessionContext& session, const std::string& key, int id);
// Drops the session's temporary tables, and the global ones it made that no
// other transaction holds (under the state lock).
void DropTemporaryTables(ServerState& state, SessionContext& session);
// After a request of the session: once its transaction has ended, it holds
// no global table, and those left by their makers that none holds now go
// (under the state lock).
void DropLeftGlobalTables(ServerState& state, SessionContext& session);

}  // namespace standin
