#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace platform {

// The TCP sockets that `call` opened in this process (the driver's
// connection to the server): descriptors that were not open before it and
// are connected TCP sockets afterwards. On Windows none: the system's
// driver keeps its connection to itself.
std::vector<int> TcpSocketsOpenedBy(const std::function<void()>& call);

// How long ago data last came in on the socket; nothing when it cannot be
// told.
std::optional<std::chrono::milliseconds> SinceDataCame(int socket);

// Shuts the socket both ways, so that a read waiting on it ends at once; the
// descriptor stays its owner's to close.
void EndSocket(int socket);

}  // namespace platform
