#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/server_browser.h"

namespace platform {

namespace {

constexpr int kAnswerWaitMilliseconds = 1000;

}  // namespace

// Connected, so that a port nobody holds is told at once (ICMP) rather than
// after the wait.
std::optional<std::string> AskBrowser(const std::string& host, const std::string& request) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(kBrowserPort).c_str(), &hints, &found) != 0) return std::nullopt;
    std::optional<std::string> answer;
    const int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    if (fd >= 0) {
        if (connect(fd, found->ai_addr, found->ai_addrlen) == 0 &&
            send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
            pollfd wait{fd, POLLIN, 0};
            int ready = 0;
            do {
                ready = poll(&wait, 1, kAnswerWaitMilliseconds);
            } while (ready < 0 && errno == EINTR);
            std::array<char, 65536> buffer{};
            const ssize_t n = ready > 0 ? recv(fd, buffer.data(), buffer.size(), 0) : -1;
            if (n > 0) answer = std::string(buffer.data(), static_cast<std::size_t>(n));
        }
        close(fd);
    }
    freeaddrinfo(found);
    return answer;
}

}  // namespace platform
