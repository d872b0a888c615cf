#include <winsock2.h>
#include <ws2tcpip.h>

#include <vector>

#include "platform/server_browser.h"

namespace platform {

// Connected, so that a port nobody holds is told at once rather than after
// the wait.
std::optional<std::string> AskBrowser(const std::string& host, const std::string& request) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return std::nullopt;
    std::optional<std::string> answer;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(kBrowserPort).c_str(), &hints, &found) == 0) {
        const SOCKET s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
        if (s != INVALID_SOCKET) {
            if (connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0 &&
                send(s, request.data(), static_cast<int>(request.size()), 0) == static_cast<int>(request.size())) {
                fd_set readable;
                FD_ZERO(&readable);
                FD_SET(s, &readable);
                timeval wait{1, 0};  // a second for the answer
                std::vector<char> buffer(65536);
                const int n = select(0, &readable, nullptr, nullptr, &wait) > 0
                                  ? recv(s, buffer.data(), static_cast<int>(buffer.size()), 0)
                                  : -1;
                if (n > 0) answer = std::string(buffer.data(), static_cast<std::size_t>(n));
            }
            closesocket(s);
        }
        freeaddrinfo(found);
    }
    WSACleanup();
    return answer;
}

}  // namespace platform
