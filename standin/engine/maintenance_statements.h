// The upkeep statements that install scripts end with: CREATE, DROP and
// UPDATE STATISTICS, DROP INDEX, ALTER INDEX, ALTER DATABASE ... SET,
// CHECKPOINT, RECONFIGURE and the DBCC commands. Indexes and statistics are
// kept by name only.
#pragma once

#include <string>
#include <vector>

#include "standin/engine/batch.h"

namespace standin {

bool IsMaintenanceStatement(const Parser& p);
Run MaintenanceStatement(Parser& p);

// Keeps CREATE INDEX's name on its table (under the state lock); throws 1913
// when the table has an index or statistics of that name.
void RecordIndex(Batch& b, const std::vector<std::string>& table, const std::string& name, int line);

}  // namespace standin
