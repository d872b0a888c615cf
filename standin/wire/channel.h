// The bytes of one client connection: its socket, and TLS over it once the
// client and the server have agreed on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "standin/wire/tls.h"

namespace standin {

class Channel {
public:
    using Clock = std::chrono::steady_clock;
    enum class Read { Data, Timeout, Closed };

    explicit Channel(int socket) : socket_(socket) {}

    // Appends what the client sent next (plain, when TLS is on), waiting
    // until `until` at most (no limit when empty).
    Read receive(std::vector<uint8_t>& out, std::optional<Clock::time_point> until);
    // Sends it all (encrypted, when TLS is on); false when the client is gone.
    bool send(const std::vector<uint8_t>& bytes);
    // From now on the bytes travel in this session; then plain again.
    void startTls(std::unique_ptr<TlsSession> session) { tls_ = std::move(session); }
    void stopTls() { tls_.reset(); }
    bool encrypted() const { return tls_ != nullptr; }
    // Ends the connection in both directions (the socket stays open).
    void shutdown() const;

private:
    int socket_;
    std::unique_ptr<TlsSession> tls_;
};

}  // namespace standin
