#pragma once

#include <optional>
#include <string>

namespace dbaccess {

// A server named as sqlcmd's -S names one over TCP: "host", "host,port" or
// "host\instance". The host is a name or an IPv4 address (letters, digits,
// ".", "-" and "_"), the port a whole number from 1 to 65535, the instance a
// name of up to 16 letters, digits, "_", "$" and "#". Nothing else is taken,
// so that no value can change the shape of a connection string.
struct ServerName {
    std::string host;
    int port = 0;          // 0: none given
    std::string instance;  // empty: none given
};

std::optional<ServerName> ParseServerName(const std::string& text);

// The connection string's server for the name: the host, with its port when
// one is given; an instance's port is asked of the SQL Server Browser on the
// host first, as the drivers do; the client is readied for that port
// (platform::UseServerPort). Fails, naming the instance, when the Browser
// gives none.
std::string ConnectionServer(const ServerName& server);

}  // namespace dbaccess
