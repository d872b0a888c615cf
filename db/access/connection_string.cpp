#include "db/access/connection_string.h"

#include <cctype>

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

namespace dbaccess {

namespace {

std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool SameKey(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string ConnectionStringValue(const std::string& text, const std::string& key) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t equals = text.find('=', at);
        if (equals == std::string::npos) break;
        const std::string name = Trimmed(text.substr(at, equals - at));
        std::string value;
        at = equals + 1;
        if (at < text.size() && text[at] == '{') {
            for (++at; at < text.size(); ++at) {
                if (text[at] == '}') {
                    if (at + 1 < text.size() && text[at + 1] == '}') {
                        value += '}';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                value += text[at];
            }
            const std::size_t semicolon = text.find(';', at);
            at = semicolon == std::string::npos ? text.size() : semicolon + 1;
        } else {
            const std::size_t semicolon = text.find(';', at);
            value = text.substr(at, semicolon == std::string::npos ? std::string::npos : semicolon - at);
            at = semicolon == std::string::npos ? text.size() : semicolon + 1;
        }
        if (SameKey(name, key)) return value;  // the first one counts, as for drivers
    }
    return {};
}

}  // namespace dbaccess
