#include "platform/connection_sockets.h"

namespace platform {

std::vector<ConnectionSocket> TcpSocketsOpenedBy(const std::function<void()>& call) {
    call();
    return {};
}

std::optional<std::chrono::milliseconds> SinceDataCame(const ConnectionSocket& /*socket*/) { return std::nullopt; }

void EndSocket(const ConnectionSocket& /*socket*/) {}

}  // namespace platform
