#include "platform/connection_sockets.h"

namespace platform {

std::vector<int> TcpSocketsOpenedBy(const std::function<void()>& call) {
    call();
    return {};
}

std::optional<std::chrono::milliseconds> SinceDataCame(int /*socket*/) { return std::nullopt; }

void EndSocket(int /*socket*/) {}

}  // namespace platform
