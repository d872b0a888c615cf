#include "platform/server_browser.h"

#include <cctype>
#include <vector>

namespace platform {

namespace {

constexpr int kTries = 3;
constexpr char kUnicastInstance = 0x04;
constexpr char kServerResponse = 0x05;

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> Fields(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(';', start)) != std::string::npos; start = end + 1) {
        fields.push_back(text.substr(start, end - start));
    }
    fields.push_back(text.substr(start));
    return fields;
}

}  // namespace

std::optional<int> InstancePort(const std::string& host, const std::string& instance) {
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (const std::optional<std::string> answer = AskBrowser(host, BrowserRequest(instance))) {
            return PortInBrowserAnswer(*answer, instance);
        }
    }
    return std::nullopt;
}

std::string BrowserRequest(const std::string& instance) { return kUnicastInstance + instance + '\0'; }

std::optional<int> PortInBrowserAnswer(const std::string& answer, const std::string& instance) {
    if (answer.size() < 3 || answer[0] != kServerResponse) return std::nullopt;
    const std::size_t length =
        static_cast<unsigned char>(answer[1]) | (static_cast<std::size_t>(static_cast<unsigned char>(answer[2])) << 8);
    if (answer.size() - 3 < length) return std::nullopt;
    const std::vector<std::string> fields = Fields(answer.substr(3, length));
    bool ours = false;
    std::optional<int> port;
    for (std::size_t k = 0; k + 1 < fields.size(); k += 2) {
        const std::string key = Lower(fields[k]);
        const std::string& value = fields[k + 1];
        if (key == "instancename") ours = Lower(value) == Lower(instance);
        if (key == "tcp" && !value.empty() && value.size() <= 5 &&
            value.find_first_not_of("0123456789") == std::string::npos) {
            const int number = std::stoi(value);
            if (number >= 1 && number <= 65535) port = number;
        }
    }
    return ours ? port : std::nullopt;
}

}  // namespace platform
