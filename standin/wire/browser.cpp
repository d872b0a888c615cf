#include "standin/wire/browser.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace standin {

namespace {

constexpr int kBrowserPort = 1434;
constexpr char kUnicastInstance = 0x04;
constexpr char kServerResponse = 0x05;

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> BrowserAnswer(const std::string& datagram, const std::vector<std::string>& instances,
                                         const std::string& serverName, int port) {
    if (datagram.size() < 2 || datagram[0] != kUnicastInstance) return std::nullopt;
    // The name runs to its NUL, or to the end of a datagram that has none.
    const std::string asked = datagram.substr(1, datagram.find('\0', 1) - 1);
    for (const std::string& instance : instances) {
        if (!SameName(instance, asked)) continue;
        const std::string text = "ServerName;" + serverName + ";InstanceName;" + instance +
                                 ";IsClustered;No;Version;16.0.1000.6;tcp;" + std::to_string(port) + ";;";
        std::string answer(1, kServerResponse);
        answer += static_cast<char>(text.size() & 0xff);
        answer += static_cast<char>((text.size() >> 8) & 0xff);
        return answer + text;
    }
    return std::nullopt;
}

void StartBrowser(const std::string& address, const std::vector<std::string>& instances, const std::string& serverName,
                  int port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("cannot make the Browser's socket: ") + std::strerror(errno));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(kBrowserPort);
    if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        const std::string why = std::strerror(errno);
        close(fd);
        throw std::runtime_error("cannot answer as the SQL Server Browser on " + address + ":1434: " + why);
    }
    std::thread([fd, instances, serverName, port] {
        std::array<char, 2048> buffer{};
        for (;;) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n =
                recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return;
            const std::optional<std::string> answer =
                BrowserAnswer(std::string(buffer.data(), static_cast<std::size_t>(n)), instances, serverName, port);
            if (answer) {
                (void)sendto(fd, answer->data(), answer->size(), 0, reinterpret_cast<const sockaddr*>(&from),
                             fromLength);
            }
        }
    }).detach();
}

}  // namespace standin
