#include "platform/database_client.h"

namespace platform {

// The Windows driver finds the local server on its own.
void PrepareDatabaseClient() {}

// It reads the port from the connection string's server.
void UseServerPort(int) {}

}  // namespace platform
