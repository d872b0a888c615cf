#include "isqlw/arguments.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "platform/environment.h"

namespace isqlw {

namespace {

// The value slot a switch fills, or nullptr when the text is no switch.
std::string* Slot(Arguments& a, const std::string& text) {
    if (text.size() != 2 || (text[0] != '/' && text[0] != '-')) return nullptr;
    switch (std::tolower(static_cast<unsigned char>(text[1]))) {
        case 'd': return &a.database;
        case 'u': return &a.login;
        case 'p': return &a.password;
        case 'i': return &a.script;
        case 'o': return &a.output;
        case 's': return &a.server;
        default: return nullptr;
    }
}

// The password the environment gives, when it gives one.
std::optional<std::string> EnvironmentPassword() {
    try {
        std::optional<std::string> password = platform::EnvironmentValue("TALMERIN_PASSWORD");
        if (password && password->empty()) return std::nullopt;
        return password;
    } catch (const std::exception&) {
        return std::nullopt;  // no text: not a password that can be used as given
    }
}

}  // namespace

std::optional<Arguments> ParseArguments(const std::vector<std::string>& arguments) {
    Arguments parsed;
    std::vector<std::string*> seen;
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        std::string* slot = Slot(parsed, arguments[i]);
        if (slot == nullptr || i + 1 >= arguments.size()) return std::nullopt;
        for (const std::string* s : seen) {
            if (s == slot) return std::nullopt;
        }
        seen.push_back(slot);
        *slot = arguments[i + 1];
    }
    const auto given = [&](const std::string& slot) {
        return std::find(seen.begin(), seen.end(), &slot) != seen.end();
    };
    std::size_t needed = given(parsed.server) ? 6 : 5;
    if (!given(parsed.password)) {
        const std::optional<std::string> password = EnvironmentPassword();
        if (!password) return std::nullopt;
        parsed.password = *password;
        --needed;
    }
    if (seen.size() != needed) return std::nullopt;
    return parsed;
}

std::vector<std::size_t> PasswordPositions(const std::vector<std::string>& arguments) {
    std::vector<std::size_t> positions;
    Arguments probe;
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (Slot(probe, arguments[i]) == &probe.password) positions.push_back(i + 1);
    }
    return positions;
}

std::string UsageText() {
    return "usage: isqlw /d database /U login /P password /i script /o output [/S server]\n"
           "  /d database  the database to run the script in\n"
           "  /U login     the SQL Server login name\n"
           "  /P password  the login's password (or none, and TALMERIN_PASSWORD holds it)\n"
           "  /i script    the script file to run, batches separated by lines holding GO\n"
           "  /o output    the file to write the output to\n"
           "  /S server    host, host,port or host\\instance (default: the local server)\n"
           "Every switch but /S is needed once; switch letters may be of either case.\n";
}

}  // namespace isqlw
