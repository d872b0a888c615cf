#include "standin/wire/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "standin/wire/connection.h"

namespace standin {

Server::Server(Settings settings) : state_(std::move(settings)) {}

Server::~Server() {
    if (listener_ >= 0) close(listener_);
}

int Server::listen() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(state_.settings().port));
    if (inet_pton(AF_INET, state_.settings().address.c_str(), &addr.sin_addr) != 1) {
        throw std::runtime_error("not an IPv4 address: " + state_.settings().address);
    }
    if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 1024) != 0) {
        throw std::runtime_error("cannot listen on " + state_.settings().address + ":" +
                                 std::to_string(state_.settings().port) + ": " + std::strerror(errno));
    }
    socklen_t len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

void Server::serve(int socket) {
    {
        Connection c(state_, tls_, socket);
        c.run();
    }
    close(socket);
    std::lock_guard<std::mutex> lock(threadsMutex_);
    --threads_;
    threadsDone_.notify_all();
}

void Server::run(int stopFd) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stopFd, POLLIN, 0}};
    while (true) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0) break;
        if ((fds[0].revents & POLLIN) == 0) continue;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const int yes = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        {
            std::lock_guard<std::mutex> lock(threadsMutex_);
            ++threads_;
        }
        try {
            std::thread([this, client] { serve(client); }).detach();
        } catch (const std::system_error&) {
            close(client);
            std::lock_guard<std::mutex> lock(threadsMutex_);
            --threads_;
        }
    }
    close(listener_);
    listener_ = -1;
    state_.closeAllSessions();
    std::unique_lock<std::mutex> lock(threadsMutex_);
    threadsDone_.wait_for(lock, std::chrono::seconds(10), [this] { return threads_ == 0; });
}

}  // namespace standin
