#include "db/access/server_name.h"

#include <algorithm>

#include "common/failure.h"
#include "db/access/failure_numbers.h"
#include "platform/database_client.h"
#include "platform/server_browser.h"

namespace dbaccess {

namespace {

constexpr std::size_t kLongestHost = 253;  // a DNS name's longest
constexpr std::size_t kLongestInstance = 16;

bool Among(char c, const char* others) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string(others).find(c) != std::string::npos;
}

bool Only(const std::string& text, const char* others) {
    for (const char c : text) {
        if (c == '\0' || !Among(c, others)) return false;
    }
    return true;
}

std::optional<int> Port(const std::string& text) {
    if (text.empty() || text.size() > 5 || !Only(text, "")) return std::nullopt;
    int port = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

}  // namespace

std::optional<ServerName> ParseServerName(const std::string& text) {
    ServerName server;
    const std::size_t comma = text.find(',');
    const std::size_t backslash = text.find('\\');
    if (comma != std::string::npos && backslash != std::string::npos) return std::nullopt;
    server.host = text.substr(0, std::min(comma, backslash));
    if (server.host.empty() || server.host.size() > kLongestHost || !Only(server.host, ".-_")) return std::nullopt;
    if (comma != std::string::npos) {
        const std::optional<int> port = Port(text.substr(comma + 1));
        if (!port) return std::nullopt;
        server.port = *port;
    }
    if (backslash != std::string::npos) {
        server.instance = text.substr(backslash + 1);
        if (server.instance.empty() || server.instance.size() > kLongestInstance || !Only(server.instance, "_$#")) {
            return std::nullopt;
        }
    }
    return server;
}

std::string ConnectionServer(const ServerName& server) {
    int port = server.port;
    if (!server.instance.empty()) {
        const std::optional<int> found = platform::InstancePort(server.host, server.instance);
        if (!found) {
            throw modTalmerin::Failure(kUnspecifiedError, "The SQL Server Browser on " + server.host +
                                                              " gave no TCP port for the instance " + server.instance);
        }
        port = *found;
    }
    if (port == 0) return server.host;
    platform::UseServerPort(port);
    return server.host + "," + std::to_string(port);
}

}  // namespace dbaccess
