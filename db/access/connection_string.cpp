#include "db/access/connection_string.h"

#include "common/failure.h"
#include "db/access/failure_numbers.h"

namespace modTalmerin {

namespace {

// `what` names the value in the refusal; the value itself is never told.
std::string Value(const std::string& value, const char* what) {
    if (value.find(';') == std::string::npos && (value.empty() || value.front() != '{')) return value;
    if (value.find('}') != std::string::npos) {
        throw Failure(dbaccess::kInvalidArgument,
                      std::string("The ") + what +
                          " cannot be passed to the driver: it holds a semicolon or begins with \"{\", so it must "
                          "be enclosed in braces, and it holds a \"}\", which would end the braces early.");
    }
    return "{" + value + "}";
}

}  // namespace

std::string BuildConnectionString(const std::string& server, const std::string& database, const std::string& userName,
                                  const std::string& password) {
    // One value after the other, so that the first that cannot be written is
    // the one refused.
    std::string text = "driver={SQL Server};network=DBMSSOCN;server=" + Value(server, "server name");
    text += ";uid=" + Value(userName, "user name");
    text += ";pwd=" + Value(password, "password");
    text += ";database=" + Value(database, "database name");
    return text + ";";
}

}  // namespace modTalmerin
