#include "platform/database_client.h"

#include <cstdlib>

namespace platform {

// FreeTDS has no port of its own for a server named by its address, and
// SQL Server listens on 1433 unless set up otherwise. A port the environment
// names is kept.
void PrepareDatabaseClient() { setenv("TDSPORT", "1433", 0); }

}  // namespace platform
