#include "db/access/connection_string.h"

#include <cctype>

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
