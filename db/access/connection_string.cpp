#include "db/access/connection_string.h"

namespace modTalmerin {

namespace {

std::string Value(const std::string& value) {
    if (value.find_first_of(";{}") == std::string::npos) return value;
    std::string braced = "{";
    for (char c : value) {
        braced += c;
        if (c == '}') braced += '}';
    }
    return braced + "}";
}

}  // namespace

std::string BuildConnectionString(const std::string& server, const std::string& database, const std::string& userName,
                                  const std::string& password) {
    return "driver={SQL Server};network=DBMSSOCN;server=" + Value(server) + ";uid=" + Value(userName) +
           ";pwd=" + Value(password) + ";database=" + Value(database) + ";";
}

}  // namespace modTalmerin
