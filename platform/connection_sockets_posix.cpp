#include "platform/connection_sockets.h"

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <string>

namespace platform {

namespace {

std::set<int> OpenDescriptors() {
    std::set<int> open;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) return open;
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0') open.insert(static_cast<int>(fd));
    }
    closedir(folder);
    return open;
}

// The socket's inode number; 0 when the descriptor is no socket.
unsigned long long SocketIdentity(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return 0;
    return static_cast<unsigned long long>(info.st_ino);
}

bool StillThere(const ConnectionSocket& socket) {
    return socket.identity != 0 && SocketIdentity(socket.fd) == socket.identity;
}

bool IsConnectedTcpSocket(int fd) {
    int domain = 0;
    int type = 0;
    socklen_t length = sizeof domain;
    if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0) return false;
    length = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) return false;
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    return (domain == AF_INET || domain == AF_INET6) && type == SOCK_STREAM &&
           getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0;
}

}  // namespace

std::vector<ConnectionSocket> TcpSocketsOpenedBy(const std::function<void()>& call) {
    const std::set<int> before = OpenDescriptors();
    call();
    std::vector<ConnectionSocket> opened;
    for (const int fd : OpenDescriptors()) {
        const unsigned long long identity = SocketIdentity(fd);
        if (before.count(fd) == 0 && identity != 0 && IsConnectedTcpSocket(fd)) opened.push_back({fd, identity});
    }
    return opened;
}

std::optional<std::chrono::milliseconds> SinceDataCame(const ConnectionSocket& socket) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (!StillThere(socket) || getsockopt(socket.fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
    return std::chrono::milliseconds(info.tcpi_last_data_recv);
}

void EndSocket(const ConnectionSocket& socket) {
    if (StillThere(socket)) shutdown(socket.fd, SHUT_RDWR);
}

}  // namespace platform
