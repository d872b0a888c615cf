#pragma once

namespace platform {

// Readies the machine's SQL Server client for the program's connection
// string, which names the server by its address alone: on POSIX it gives
// FreeTDS SQL Server's default port, 1433, unless the environment names a
// port (TDSPORT). Called once at the start, before the first connection.
void PrepareDatabaseClient();

}  // namespace platform
