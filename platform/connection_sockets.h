#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace platform {

// A socket as it was found: its descriptor, and what the descriptor stood
// for then, so that a descriptor the driver has closed and the system has
// given to another file since is never taken for it.
struct ConnectionSocket {
    int fd = -1;
    unsigned long long identity = 0;
};

// The TCP sockets that `call` opened in this process (the driver's
// connection to the server): descriptors that were not open before it and
// are connected TCP sockets afterwards. On Windows none: the system's
// driver keeps its connection to itself.
std::vector<ConnectionSocket> TcpSocketsOpenedBy(const std::function<void()>& call);

// How long ago data last came in on the socket; nothing when it cannot be
// told, or the descriptor no longer stands for it.
std::optional<std::chrono::milliseconds> SinceDataCame(const ConnectionSocket& socket);

// Shuts the socket both ways, so that a read waiting on it ends at once; the
// descriptor stays its owner's to close. Nothing when the descriptor no
// longer stands for it.
void EndSocket(const ConnectionSocket& socket);

}  // namespace platform
