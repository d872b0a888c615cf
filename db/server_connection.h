#pragma once

#include <memory>

#include "db/access/connection.h"

namespace modTalmerin {

// The one database connection of the run: empty at the start, given its
// connection object on first use, emptied by the installation session.
extern std::unique_ptr<dbaccess::Connection> ServerConnection;

// The connection object, created first when the handle is empty. Every use of
// ServerConnection goes through here.
dbaccess::Connection& UseServerConnection();

}  // namespace modTalmerin
