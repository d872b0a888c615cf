#include "standin/wire/channel.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace standin {

Channel::Read Channel::receive(std::vector<uint8_t>& out, std::optional<Clock::time_point> until) {
    const size_t before = out.size();
    bool looked = false;  // a time already past still looks once at what has come
    while (out.size() == before) {
        int timeout = -1;
        if (until) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*until - Clock::now()).count();
            if (left <= 0 && looked) return Read::Timeout;
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 60000));
        }
        looked = true;
        pollfd pfd{socket_, POLLIN, 0};
        const int ready = poll(&pfd, 1, timeout);
        if (ready < 0 && errno != EINTR) return Read::Closed;
        if (ready <= 0) continue;
        uint8_t buf[16384];
        const ssize_t n = recv(socket_, buf, sizeof buf, 0);
        if (n <= 0) return Read::Closed;
        if (!tls_) {
            out.insert(out.end(), buf, buf + n);
        } else if (!tls_->decrypt(buf, static_cast<size_t>(n), out)) {
            return Read::Closed;
        }
        // a record may end in a later segment: then nothing is out yet
    }
    return Read::Data;
}

bool Channel::send(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> records;
    const std::vector<uint8_t>* wire = &bytes;
    if (tls_) {
        if (!tls_->encrypt(bytes.data(), bytes.size(), records)) return false;
        wire = &records;
    }
    size_t done = 0;
    while (done < wire->size()) {
        const ssize_t n = ::send(socket_, wire->data() + done, wire->size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void Channel::shutdown() const { ::shutdown(socket_, SHUT_RDWR); }

}  // namespace standin
