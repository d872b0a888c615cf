// The stand-in's network side: listens on the given address, speaks TDS to
// each client on a thread of its own, and stops cleanly when asked.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "standin/engine/server_state.h"
#include "standin/wire/tls.h"

namespace standin {

class Server {
public:
    // Makes the server's certificate; throws std::runtime_error when it cannot.
    explicit Server(Settings settings);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and listens; returns the port (chosen by the system for port 0).
    // Throws std::runtime_error when the address cannot be bound.
    int listen();
    // Accepts clients until stopFd becomes readable, then ends every session.
    void run(int stopFd);

private:
    void serve(int socket);

    ServerState state_;
    TlsContext tls_;  // the server's certificate
    int listener_ = -1;
    std::mutex threadsMutex_;
    std::condition_variable threadsDone_;
    int threads_ = 0;
};

}  // namespace standin
