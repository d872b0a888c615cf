#pragma once

#include "db/access/statement_calls.h"
#include "platform/odbc.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dbaccess {

// One diagnostic record of the driver: a server message (error or
// informational, PRINT included) or a message of the driver itself.
struct Message {
    std::string sqlState;
    std::int32_t number = 0;  // the native error number
    int severity = -1;        // the server's class; -1 when not told
    int state = 0;            // the server's message state, 0 when not told
    std::string server;       // the server that sent it, empty when not told
    int line = 0;             // line of the batch, 0 when not told
    std::string text;         // the driver's text, its own tags included

    // True for what is only information (PRINT, class 10 or below, warnings).
    bool IsInformation() const;
    // True when it carries the server's class, as the server's own messages
    // do; the driver's failures (time-out, broken link) carry none.
    bool FromServer() const;
    // The server's own words, without the tags the driver puts before them.
    std::string ServerText() const;
};

// Every diagnostic record the handle holds from its last call, in order,
// read through the driver manager.
std::vector<Message> ReadMessages(SQLSMALLINT handleType, SQLHANDLE handle);
// The same for the statement of those calls, read through them.
std::vector<Message> ReadMessages(const StatementCalls& calls);

}  // namespace dbaccess
