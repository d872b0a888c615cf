#include "platform/database_client.h"

namespace platform {

// The Windows driver finds the local server on its own.
void PrepareDatabaseClient() {}

}  // namespace platform
