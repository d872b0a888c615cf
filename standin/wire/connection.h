// One client connection: TDS packets in and out, PRELOGIN (with TLS when the
// client asks for it), LOGIN7, then batches until the client leaves or the
// session is killed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "standin/engine/engine.h"
#include "standin/engine/server_state.h"
#include "standin/wire/channel.h"
#include "standin/wire/packet_reader.h"
#include "standin/wire/rpc_parameters.h"
#include "standin/wire/tds_writer.h"
#include "standin/wire/tls.h"

namespace standin {

struct SessionScope;

class Connection {
public:
    Connection(ServerState& state, const TlsContext& tls, int socket)
        : state_(state), tls_(tls), socket_(socket), channel_(socket) {}
    void run();

private:
    // The next whole message, waiting until `until` at most.
    Channel::Read nextMessage(Packet& out, std::optional<Channel::Clock::time_point> until);
    // The next message; before the login only until the login's deadline.
    bool readMessage(Packet& out);
    bool send(uint8_t type, const std::vector<uint8_t>& tokens);
    // Sends the first `sent` bytes of the answer, as if more were to come.
    bool sendPartialAndClose(const std::vector<uint8_t>& tokens, size_t sent);
    // PRELOGIN and its TLS, up to the login message in `login`; false when
    // the connection is to end.
    bool negotiate(Packet& login);
    // The TLS handshake, from its first PRELOGIN message on.
    bool handshake(Packet p);
    // TDS 8.0: TLS on the socket first, PRELOGIN and the login inside it.
    bool tlsFirst(Packet& login);
    bool login(const Packet& p);
    // The client cancelled the request: its answer so far ends, and the
    // acknowledgement follows as a message of its own.
    bool acknowledgeCancel(TokenWriter& answer, bool inProcedure);
    // Runs statement text; epilogue adds the tokens that end a procedure call,
    // and `assigned` receives the parameters the statement set. A scope,
    // when given, ends with the text however it ends (done, failed,
    // cancelled).
    bool execute(const std::string& text, const std::map<std::string, Value>& parameters, bool inProcedure,
                 const std::function<void(TokenWriter&, bool failed)>& epilogue,
                 std::map<std::string, Value>* assigned = nullptr, const ParameterTypes& types = {},
                 const SessionScope* scope = nullptr);
    bool rpc(const Packet& p);
    // Waits, watching for the client's cancel; false when cancelled or gone.
    bool wait(int seconds);
    bool killed();  // by KILL from another session
    // Sends the answer's bytes so far ahead of its end, as packets that are
    // not its last: whole packets only unless `all`. Then it looks for the
    // client's cancel, which ends the batch (Cancelled).
    void stream(std::vector<uint8_t>& bytes, bool all);
    // A request with a RESETCONNECTION bit resets the session first, and its
    // answer begins with the acknowledgement.
    void resetIfAsked(const Packet& p);

    ServerState& state_;
    const TlsContext& tls_;
    int socket_;
    Channel channel_;
    std::optional<Channel::Clock::time_point> loginDeadline_;  // until the login is answered
    uint32_t version_ = kTds74;
    size_t packetSize_ = 4096;
    bool closed_ = false;
    struct Prepared {
        std::string text;
        std::vector<ParameterDefinition> definitions;  // "@P0 int, ...": the names and types of unnamed values
    };
    std::map<int, Prepared> prepared_;  // statement handles of sp_prepare
    int nextHandle_ = 1;
    PacketReader reader_;                 // the client's bytes, read ahead of the current message
    std::vector<uint8_t> pendingTokens_;  // to come before the next answer's own
    TokenWriter* answer_ = nullptr;       // the answer of the batch that runs, while it runs
    SessionContext session_;
};

}  // namespace standin
