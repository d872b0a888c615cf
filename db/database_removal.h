#pragma once

#include <string>

namespace modTalmerin {

// Finds out whether a database named RunSettings.DatabaseName exists and, if
// so, ends its sessions and drops it: after the person's Yes when `confirm`
// is set (add), without asking otherwise (remove, which then also writes the
// completion marker). True when no database of that name is left; false when
// it is still there or a step failed (reported).
bool DropExistingDatabase(bool confirm);

// "DROP DATABASE [name]".
std::string BuildDropStatement();

// The catalogue query that finds the database by name.
std::string BuildExistenceQuery();

// The five lines of the drop question.
std::string DropConfirmationText();

}  // namespace modTalmerin
