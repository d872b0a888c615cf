// CREATE DATABASE and DROP DATABASE: the statement's shape, the checks SQL
// Server makes, and the files on disk (sized, sparse) under the data root,
// where a drive letter and colon stand for the root and backslashes for
// folder separators, as SQL Server on Linux reads Windows paths.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "standin/engine/server_state.h"
#include "standin/sql/sql_parser.h"

namespace standin {

struct DatabaseFile {
    std::string logicalName;
    std::string fileName;  // as written in the statement
    std::optional<long long> sizeKb;
};

struct CreateDatabaseRequest {
    std::string name;
    std::vector<DatabaseFile> dataFiles;
    std::vector<DatabaseFile> logFiles;
};

// Parses what follows CREATE DATABASE.
CreateDatabaseRequest ParseCreateDatabase(Parser& p);

// Throws SqlError with SQL Server's messages when the database cannot be made.
void CreateDatabase(ServerState& state, const CreateDatabaseRequest& request, bool mayCreate);
void DropDatabase(ServerState& state, const std::string& name, bool ifExists);

// The file a Windows path names under the data root; empty when the path
// would leave the data root.
std::string MapPath(const std::string& dataRoot, const std::string& windowsPath);

}  // namespace standin
