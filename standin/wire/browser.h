// The SQL Server Browser's answer (SSRP) for the stand-in's named instances:
// a client that names an instance asks UDP port 1434 of the host for its TCP
// port (CLNT_UCAST_INST) and connects there.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace standin {

// The answer to one datagram: for a CLNT_UCAST_INST request (0x04, the
// instance's name, a NUL) that names one of `instances` (letter case
// ignored), the SVR_RESP with that instance, the server's name and `port`;
// nothing for any other datagram, as the Browser is silent then.
std::optional<std::string> BrowserAnswer(const std::string& datagram, const std::vector<std::string>& instances,
                                         const std::string& serverName, int port);

// Answers the Browser's requests on UDP `address`:1434 on a thread of its own
// for as long as the process runs. Throws std::runtime_error when the port
// cannot be had (another Browser holds it).
void StartBrowser(const std::string& address, const std::vector<std::string>& instances, const std::string& serverName,
                  int port);

}  // namespace standin
