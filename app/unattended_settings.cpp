#include "app/unattended_settings.h"

#include <exception>

#include "db/access/server_name.h"
#include "platform/environment.h"

namespace modTalmerin {

namespace {

std::string Refusal(const char* name, const std::string& what) {
    return std::string("The environment variable ") + name + " " + what + ". Nothing has been done.";
}

// Digits alone, no sign and no blank, up to the longest wait.
std::optional<long long> WaitSeconds(const std::string& text) {
    if (text.size() > 6) return std::nullopt;
    long long seconds = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        seconds = seconds * 10 + (c - '0');
    }
    if (seconds > kLongestWaitSeconds) return std::nullopt;
    return seconds;
}

// Every variable is read, so that those that are well formed (the boxes'
// way, the exit status) hold for the refusal of one that is not; the first
// refusal is the one told.
class Reader {
public:
    // The value, or nothing when unset or empty (or no text: refused).
    std::optional<std::string> Value(const char* name) {
        try {
            std::optional<std::string> value = platform::EnvironmentValue(name);
            if (value && value->empty()) return std::nullopt;
            return value;
        } catch (const std::exception&) {
            Refuse(name, "holds characters that this system cannot read");
            return std::nullopt;
        }
    }
    void Refuse(const char* name, const std::string& what) {
        if (!refusal) refusal = Refusal(name, what);
    }
    std::optional<std::string> refusal;
};

}  // namespace

std::optional<std::string> ReadUnattendedSettings(UnattendedSettingsRecord& settings) {
    settings = UnattendedSettingsRecord{};
    Reader reader;
    if (const auto boxes = reader.Value("TALMERIN_BOXES")) {
        settings.logBoxes = *boxes == "log";
        if (!settings.logBoxes) reader.Refuse("TALMERIN_BOXES", "takes only the word log");
    }
    // Only an explicit yes drops a database; any other answer keeps it.
    if (const auto drop = reader.Value("TALMERIN_DROP_EXISTING")) settings.dropExisting = *drop == "yes";
    if (const auto status = reader.Value("TALMERIN_EXIT_STATUS")) {
        settings.exitOutcome = *status == "outcome";
        if (!settings.exitOutcome) reader.Refuse("TALMERIN_EXIT_STATUS", "takes only the word outcome");
    }
    if (const auto server = reader.Value("TALMERIN_SERVER")) {
        if (dbaccess::ParseServerName(*server)) {
            settings.server = *server;
        } else {
            reader.Refuse("TALMERIN_SERVER",
                          "is not a server: it takes host, host,port (a port from 1 to 65535) or host\\instance");
        }
    }
    if (const auto password = reader.Value("TALMERIN_PASSWORD")) settings.password = *password;
    if (const auto wait = reader.Value("TALMERIN_WAIT_SECONDS")) {
        if (const std::optional<long long> seconds = WaitSeconds(*wait)) {
            settings.wait = std::chrono::seconds(*seconds);
        } else {
            reader.Refuse("TALMERIN_WAIT_SECONDS",
                          "is not a whole number of seconds from 0 to " + std::to_string(kLongestWaitSeconds));
        }
    }
    return reader.refusal;
}

}  // namespace modTalmerin
