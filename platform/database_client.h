#pragma once

namespace platform {

// Readies the machine's SQL Server client for the program's connection
// string, which names the server by its address alone: on POSIX it gives
// FreeTDS SQL Server's default port, 1433, unless the environment names a
// port (TDSPORT). Called once at the start, before the first connection.
void PrepareDatabaseClient();

// Readies the client for a server named with its TCP port (host,port, or an
// instance whose port its Browser told): on POSIX FreeTDS takes a port only
// from TDSPORT, which would win over the connection string's, so TDSPORT is
// set to it, for this process and the query tool it starts. The Windows
// driver reads the port from the connection string.
void UseServerPort(int port);

}  // namespace platform
