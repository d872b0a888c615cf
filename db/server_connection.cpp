/*
 * Defines the shared connection handle and fills it on demand, also after it was emptied.
 */
#include "db/server_connection.h"

namespace modTalmerin {

std::unique_ptr<dbaccess::Connection> ServerConnection;

dbaccess::Connection& UseServerConnection() {
    if (!ServerConnection) ServerConnection = std::make_unique<dbaccess::Connection>();
    return *ServerConnection;
}

}  // namespace modTalmerin
