// CREATE DATABASE and DROP DATABASE as statements of a batch; the checks
// and the files are database_files' job.
#pragma once

#include "standin/engine/batch.h"

namespace standin {

Run CreateDatabaseStatement(Parser& p);
Run DropDatabaseStatement(Parser& p);

}  // namespace standin
