#include "platform/database_client.h"

#include <cstdlib>
#include <string>

namespace platform {

// FreeTDS has no port of its own for a server named by its address, and
// SQL Server listens on 1433 unless set up otherwise. A port the environment
// names is kept; an empty value names none (FreeTDS would read it as port 0).
void PrepareDatabaseClient() {
    const char* port = std::getenv("TDSPORT");
    if (port == nullptr || *port == '\0') setenv("TDSPORT", "1433", 1);
}

void UseServerPort(int port) { setenv("TDSPORT", std::to_string(port).c_str(), 1); }

}  // namespace platform
