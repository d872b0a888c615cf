// One client connection: TDS packets in and out, PRELOGIN, LOGIN7, then
// batches until the client leaves or the session is killed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "standin/engine.h"
#include "standin/packet_reader.h"
#include "standin/server_state.h"
#include "standin/tds_writer.h"

namespace standin {

class Connection {
public:
    Connection(ServerState& state, int socket) : state_(state), socket_(socket) {}
    void run();

private:
    bool readMessage(Packet& out);
    bool send(uint8_t type, const std::vector<uint8_t>& tokens);
    // Sends the first `sent` bytes of the answer, as if more were to come.
    bool sendPartialAndClose(const std::vector<uint8_t>& tokens, size_t sent);
    bool prelogin(const Packet& p);
    bool login(const Packet& p);
    // Runs statement text; epilogue adds the tokens that end a procedure call.
    bool execute(const std::string& text, const std::map<std::string, Value>& parameters, bool inProcedure,
                 const std::function<void(TokenWriter&, bool failed)>& epilogue);
    bool rpc(const Packet& p);
    // Waits, watching for the client's cancel; false when cancelled or gone.
    bool wait(int seconds);

    ServerState& state_;
    int socket_;
    uint32_t version_ = 0x74000004;
    size_t packetSize_ = 4096;
    bool closed_ = false;
    struct Prepared {
        std::string text;
        Value definitions;  // "@P0 int, ...": the names of unnamed values
    };
    std::map<int, Prepared> prepared_;  // statement handles of sp_prepare
    int nextHandle_ = 1;
    PacketReader reader_;  // the client's bytes, read ahead of the current message
    SessionContext session_;
};

}  // namespace standin
