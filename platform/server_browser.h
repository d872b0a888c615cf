#pragma once

#include <optional>
#include <string>

namespace platform {

// The SQL Server Browser service, which tells on UDP port 1434 the TCP port
// of each named instance of its machine (SSRP).
inline constexpr int kBrowserPort = 1434;

// The TCP port of `instance` on `host`, as its Browser tells it; nothing when
// no Browser answers (three tries of a second each) or it names no TCP port
// for that instance.
std::optional<int> InstancePort(const std::string& host, const std::string& instance);

// The request for one instance (CLNT_UCAST_INST): 0x04, the name, a NUL.
std::string BrowserRequest(const std::string& instance);

// The TCP port in the Browser's answer (SVR_RESP: 0x05, a length of two
// bytes, then "ServerName;...;InstanceName;...;tcp;1433;;"), when it is the
// answer for `instance` (letter case ignored) and names a port from 1 to
// 65535.
std::optional<int> PortInBrowserAnswer(const std::string& answer, const std::string& instance);

// The one exchange with the Browser on `host`: the request sent, the answer
// received, or nothing. Of this system.
std::optional<std::string> AskBrowser(const std::string& host, const std::string& request);

}  // namespace platform
