// The catalogue and the sessions: what a multi-part name points at, USE,
// KILL and sp_who.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "standin/engine/batch.h"

namespace standin {

std::string JoinName(const std::vector<std::string>& parts);

// The database a multi-part name points into, and the object it names
// there (under the state lock).
Database* DatabaseOf(Batch& b, const std::vector<std::string>& parts);
// The parts of a multi-part name given as text ("dbo.[My Table]"); nothing
// when the text is no name.
std::optional<std::vector<std::string>> NameParts(Batch& b, const std::string& text);
DbObject* FindObject(Batch& b, const std::vector<std::string>& parts);
// The key of the object in its database's list (a temporary table's is the
// session's own).
std::string ObjectKey(Batch& b, const std::vector<std::string>& parts);

Run UseStatement(Parser& p);
Run KillStatement(Parser& p);

// sp_who [filter], answered as the procedure call it is.
Outcome ListSessions(Batch& b, const std::vector<Expr>& args);

}  // namespace standin
