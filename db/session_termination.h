#pragma once

namespace modTalmerin {

// Ends every server session whose current database is
// RunSettings.DatabaseName (letter case ignored) and records each in the kill
// log, just before the database is dropped. Best effort: a failure ends it
// quietly, and the drop that follows is attempted all the same.
void KillDatabaseSessions();

}  // namespace modTalmerin
