#include "standin/wire/connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "standin/engine/batch.h"
#include "standin/engine/session_scope.h"
#include "standin/sql/sql_parser.h"
#include "standin/text.h"
#include "standin/wire/packet_reader.h"
#include "standin/wire/prelogin.h"
#include "standin/wire/rpc.h"
#include "standin/wire/rpc_parameters.h"
#include "standin/wire/tds_writer.h"

namespace standin {

Channel::Read Connection::nextMessage(Packet& out, std::optional<Channel::Clock::time_point> until) {
    for (;;) {
        switch (reader_.Next(out)) {
            case PacketReader::Result::Message: return Channel::Read::Data;
            case PacketReader::Result::Fault: closed_ = true; return Channel::Read::Closed;
            case PacketReader::Result::NeedMore: break;
        }
        std::vector<uint8_t> bytes;
        const Channel::Read r = channel_.receive(bytes, until);
        if (r != Channel::Read::Data) {
            if (r == Channel::Read::Closed || loginDeadline_) closed_ = true;
            return r;
        }
        reader_.Add(bytes.data(), bytes.size());
    }
}

bool Connection::readMessage(Packet& out) { return nextMessage(out, loginDeadline_) == Channel::Read::Data; }

bool Connection::send(uint8_t type, const std::vector<uint8_t>& tokens) {
    std::vector<uint8_t> answer = std::move(pendingTokens_);  // a reset's acknowledgement comes first
    pendingTokens_.clear();
    answer.insert(answer.end(), tokens.begin(), tokens.end());
    if (!channel_.send(Packetize(type, answer, packetSize_, static_cast<uint16_t>(session_.spid)))) {
        closed_ = true;
        return false;
    }
    return true;
}

bool Connection::sendPartialAndClose(const std::vector<uint8_t>& tokens, size_t sent) {
    // packets of which none is the last, then the end of the connection
    const std::vector<uint8_t> part(tokens.begin(), tokens.begin() + static_cast<long>(std::min(sent, tokens.size())));
    std::vector<uint8_t> bytes = Packetize(kTabularResult, part, packetSize_, static_cast<uint16_t>(session_.spid));
    for (size_t at = 0; at + 8 <= bytes.size();) {
        bytes[at + 1] = 0x00;  // status: more to come
        at += (size_t{bytes[at + 2]} << 8) | bytes[at + 3];
    }
    (void)channel_.send(bytes);
    channel_.shutdown();
    closed_ = true;
    return false;
}

bool Connection::handshake(Packet p) {
    auto session = std::make_unique<TlsSession>(tls_);
    for (;;) {
        // the handshake travels inside PRELOGIN packets, both ways
        if (p.type != kPrelogin) return false;
        std::vector<uint8_t> reply;
        const bool ok = session->handshake(p.payload.data(), p.payload.size(), reply);
        if (!reply.empty() && !send(kPrelogin, reply)) return false;
        if (!ok) return false;
        if (session->established()) break;
        if (!readMessage(p)) return false;
    }
    channel_.startTls(std::move(session));
    return true;
}

bool Connection::tlsFirst(Packet& login) {
    auto session = std::make_unique<TlsSession>(tls_);
    std::vector<uint8_t> in = reader_.TakePending();
    for (;;) {
        std::vector<uint8_t> reply;
        const bool ok = session->handshake(in.data(), in.size(), reply);
        if (!reply.empty() && !channel_.send(reply)) return false;  // straight on the socket
        if (!ok) return false;
        if (session->established()) break;
        in.clear();
        if (channel_.receive(in, loginDeadline_) != Channel::Read::Data) return false;
    }
    channel_.startTls(std::move(session));
    // then PRELOGIN and LOGIN7 inside it; the PRELOGIN's encryption no longer
    // matters, and the answer says it is not needed
    if (!readMessage(login) || login.type != kPrelogin || !ReadPrelogin(login.payload)) return false;
    return send(kTabularResult, PreloginAnswer(kEncryptNotSup)) && readMessage(login) && login.type == kLogin7;
}

bool Connection::negotiate(Packet& login) {
    // TDS 8.0 begins with TLS: a ClientHello (a record of type 0x16)
    constexpr uint8_t kTlsHandshakeRecord = 0x16;
    // Anything else but a TDS client is let go at once.
    const std::optional<uint8_t> type = reader_.NextType();
    if (type == kTlsHandshakeRecord) return tlsFirst(login);
    if (!type || (*type != kPrelogin && *type != kLogin7)) return false;
    if (!readMessage(login)) return false;
    if (login.type == kLogin7) return true;  // a client of TDS 7.0 sends no PRELOGIN
    const std::optional<Prelogin> offer = ReadPrelogin(login.payload);
    if (!offer) return false;
    const std::optional<Negotiation> agreed = NegotiateEncryption(offer->encryption);
    if (!agreed || !send(kTabularResult, PreloginAnswer(agreed->answer)) || !readMessage(login)) return false;
    switch (agreed->scope) {
        case TlsScope::None: return login.type == kLogin7;
        // a login in clear where TLS was agreed on ends the connection
        case TlsScope::LoginOnly:
            if (!handshake(login) || !readMessage(login)) return false;
            channel_.stopTls();
            return login.type == kLogin7;
        case TlsScope::Whole: return handshake(login) && readMessage(login) && login.type == kLogin7;
    }
    return false;
}

bool Connection::login(const Packet& p) {
    const std::optional<Login7> fields = ReadLogin7(p.payload);
    if (!fields) return false;
    const std::optional<uint32_t> version = AgreedVersion(fields->tdsVersion);
    if (!version) return false;
    version_ = *version;
    const uint32_t size = fields->packetSize;
    packetSize_ = size == 0 ? 4096 : std::clamp<size_t>(size, 512, 32767);
    reader_.SetLimit(65536 * packetSize_);
    const std::string& host = fields->host;
    const std::string& user = fields->user;
    const std::string& password = fields->password;
    const std::string& program = fields->program;
    const std::string& database = fields->database;

    TokenWriter w(version_);
    const std::string server = state_.settings().serverName;
    const LoginEntry* entry = nullptr;
    for (const LoginEntry& l : state_.settings().logins) {
        if (l.name == user && l.password == password) entry = &l;
    }
    auto refuse = [&](const std::vector<Message>& messages) {
        for (const Message& m : messages) w.message(m, server);
        w.done(kDoneError, 0, 0);
        send(kTabularResult, w.bytes());
        return false;
    };
    const Message loginFailed{18456, 1, 14, "Login failed for user '" + user + "'.", 1, ""};
    if (entry == nullptr || state_.faults().refusesLogin(user)) return refuse({loginFailed});

    std::string current = "master";
    if (!database.empty()) {
        std::lock_guard<std::recursive_mutex> lock(state_.mutex());
        const Database* db = state_.findDatabase(database);
        if (db == nullptr) {
            const Message cannotOpen{
                4060, 1, 11, "Cannot open database \"" + database + "\" requested by the login. The login failed.",
                1,    ""};
            return refuse({cannotOpen, loginFailed});
        }
        current = db->name;
    }
    session_.login = user;
    session_.mayCreateDatabases = entry->mayCreateDatabases;
    session_.database = current;
    session_.loginDatabase = current;
    session_.hostName = host;
    session_.program = program;
    session_.entry = state_.registerSession(user, host.empty() ? std::nullopt : std::optional<std::string>(host),
                                            program, current, socket_);
    session_.spid = session_.entry->spid;
    {
        std::lock_guard<std::recursive_mutex> lock(state_.mutex());
        session_.entry->tdsVersion = version_;
        session_.entry->encrypted = channel_.encrypted();
    }
    session_.wait = [this](int seconds) { return wait(seconds); };

    w.envChange(1, current, "master");
    w.message(Message{5701, 2, 0, "Changed database context to '" + current + "'.", 1, ""}, server);
    // TDS 7.0 knows no collations: the character set is named instead
    if (version_ >= kTds71)
        w.collationChange();
    else
        w.envChange(3, "iso_1", "iso_1");
    w.envChange(2, "us_english", "");
    w.message(Message{5703, 1, 0, "Changed language setting to us_english.", 1, ""}, server);
    w.loginAck(LoginAckVersion(version_));
    w.envChange(4, std::to_string(packetSize_), std::to_string(packetSize_));
    w.done(kDoneFinal, 0, 0);
    return send(kTabularResult, w.bytes());
}

void Connection::stream(std::vector<uint8_t>& bytes, bool all) {
    const size_t room = packetSize_ - 8;
    const size_t sent = all ? bytes.size() : bytes.size() / room * room;
    if (closed_) return;
    if (sent > 0) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(sent));
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<long>(sent));
        if (!pendingTokens_.empty()) part.insert(part.begin(), pendingTokens_.begin(), pendingTokens_.end());
        pendingTokens_.clear();
        std::vector<uint8_t> packets =
            Packetize(kTabularResult, part, packetSize_, static_cast<uint16_t>(session_.spid));
        for (size_t at = 0; at + 8 <= packets.size();) {
            packets[at + 1] = 0x00;  // status: more to come
            at += (size_t{packets[at + 2]} << 8) | packets[at + 3];
        }
        if (!channel_.send(packets)) {
            closed_ = true;
            throw Cancelled{};
        }
    }
    // a cancel that came meanwhile ends the batch between two rows, even
    // where none of them was sent (a scan whose rows the WHERE leaves out)
    Packet p;
    if (nextMessage(p, Channel::Clock::now()) == Channel::Read::Data) {
        if (p.type != kAttention) closed_ = true;
        throw Cancelled{};
    }
    if (closed_) throw Cancelled{};
}

bool Connection::wait(int seconds) {
    if (answer_ != nullptr) answer_->flushNow();  // what came before the wait is not held back by it
    Packet p;
    switch (nextMessage(p, Channel::Clock::now() + std::chrono::seconds(seconds))) {
        case Channel::Read::Timeout: return true;
        case Channel::Read::Closed: return false;
        case Channel::Read::Data: break;
    }
    // anything but a cancel while a statement runs is a protocol fault
    if (p.type != kAttention) closed_ = true;
    return false;
}

void Connection::resetIfAsked(const Packet& p) {
    constexpr uint8_t kResetConnection = 0x08;
    constexpr uint8_t kResetConnectionSkipTransaction = 0x10;
    if ((p.status & (kResetConnection | kResetConnectionSkipTransaction)) == 0) return;
    TokenWriter w(version_);
    Engine(state_, session_).resetSession((p.status & kResetConnectionSkipTransaction) != 0, w);
    w.resetAcknowledged();
    pendingTokens_ = w.bytes();
}

bool Connection::killed() {
    std::lock_guard<std::recursive_mutex> lock(state_.mutex());
    return session_.entry && session_.entry->killed;
}

bool Connection::acknowledgeCancel(TokenWriter& answer, bool inProcedure) {
    answer.done(kDoneError, 0, 0, inProcedure ? 0xFE : 0xFD);
    if (!send(kTabularResult, answer.bytes())) return false;
    TokenWriter ack(version_);
    ack.done(kDoneAttn, 0, 0);
    return send(kTabularResult, ack.bytes());
}

bool Connection::execute(const std::string& text, const std::map<std::string, Value>& parameters, bool inProcedure,
                         const std::function<void(TokenWriter&, bool failed)>& epilogue,
                         std::map<std::string, Value>* assigned, const ParameterTypes& types,
                         const SessionScope* scope) {
    state_.logStatement(session_.spid, text);
    TokenWriter w(version_);
    auto finish = [&](bool failed) {
        if (epilogue) epilogue(w, failed);
        return send(kTabularResult, w.bytes());
    };
    if (auto fault = state_.faults().forBatch(text)) {
        switch (fault->kind) {
            case FaultRule::Kind::Delay:
                if (!wait(fault->seconds)) return !closed_ && acknowledgeCancel(w, inProcedure);
                break;
            case FaultRule::Kind::Stall: {
                // A server that has stopped answering: what comes is read,
                // a cancel among it, and nothing is sent.
                const auto until = Channel::Clock::now() + std::chrono::seconds(fault->seconds);
                Packet p;
                while (nextMessage(p, until) == Channel::Read::Data) {}
                closed_ = true;
                return false;
            }
            case FaultRule::Kind::Disconnect:
            case FaultRule::Kind::DisconnectLate: {
                Engine engine(state_, session_);
                engine.runBatch(text, w, parameters, inProcedure, nullptr, types);
                // inside the first token, or inside the last (the final DONE)
                const size_t all = w.bytes().size();
                const size_t sent = fault->kind == FaultRule::Kind::Disconnect ? 3 : all - std::min<size_t>(all, 4);
                return sendPartialAndClose(w.bytes(), sent);
            }
            case FaultRule::Kind::Fail: {
                Message m = fault->error;
                w.message(m, state_.settings().serverName);
                if (!inProcedure) w.done(kDoneError, 0, 0);
                return finish(true);
            }
            case FaultRule::Kind::RefuseLogin: break;
        }
    }
    Engine engine(state_, session_);
    w.setFlush(packetSize_ - 8, [this](std::vector<uint8_t>& bytes, bool all) { stream(bytes, all); });
    answer_ = &w;
    const bool finished = engine.runBatch(text, w, parameters, inProcedure, assigned, types);
    answer_ = nullptr;
    w.setFlush(0, nullptr);
    if (closed_ && killed()) {  // KILL ended the statement: the client is told why
        w.message(Message{596, 1, 21, "Cannot continue the execution because the session is in the kill state.", 1, ""},
                  state_.settings().serverName);
        w.done(kDoneError | kDoneServerError, 0, 0, inProcedure ? 0xFE : 0xFD);
        (void)send(kTabularResult, w.bytes());
    }
    if (closed_) {
        channel_.shutdown();
        return false;
    }
    if (session_.endsConnection) {  // a fatal error: its messages, then the end of the connection
        (void)send(kTabularResult, w.bytes());
        channel_.shutdown();
        closed_ = true;
        return false;
    }
    if (scope != nullptr) LeaveScope(state_, session_, *scope, w);
    if (!finished) return acknowledgeCancel(w, inProcedure);
    return finish(false);
}

bool Connection::rpc(const Packet& p) {
    size_t skip = 0;
    if (version_ >= kTds72 && p.payload.size() >= 4) skip = std::min<size_t>(Le32(p.payload, 0), p.payload.size());
    const std::optional<RpcRequest> req = ParseRpc(p.payload, skip);
    auto param = [&](size_t i) { return req && i < req->parameters.size() ? req->parameters[i].value : NullValue(); };
    auto reject = [&](const std::string& text) {
        TokenWriter w(version_);
        state_.logStatement(session_.spid, text);
        w.message(
            Message{8009, 1, 16,
                    "The incoming tabular data stream (TDS) remote procedure call (RPC) protocol stream is incorrect.",
                    1, ""},
            state_.settings().serverName);
        w.done(kDoneError, 0, 0, 0xFE);
        return send(kTabularResult, w.bytes());
    };
    if (!req) return reject("(remote procedure call not understood)");
    auto done = [](TokenWriter& w, bool failed) {
        w.returnStatus(failed ? -6 : 0);
        w.done(failed ? kDoneError : kDoneFinal, 0, 0, 0xFE);
    };
    if (SameName(req->procName.substr(req->procName.rfind('.') + 1), "sp_reset_connection")) {
        state_.logStatement(session_.spid, "(sp_reset_connection)");
        TokenWriter w(version_);
        Engine(state_, session_).resetSession(false, w);
        done(w, false);
        return send(kTabularResult, w.bytes());
    }
    // the values of the parameters from `first` on, in their defined types;
    // false (and the error sent) when one does not convert
    std::map<std::string, Value> values;
    auto parameters = [&](size_t first, const std::vector<ParameterDefinition>& definitions) {
        try {
            values = ParameterValues(*req, first, definitions);
            return true;
        } catch (const SqlError& e) {
            TokenWriter w(version_);
            for (const Message& m : e.messages) w.message(m, state_.settings().serverName);
            done(w, true);
            (void)send(kTabularResult, w.bytes());
            return false;
        }
    };
    const int procedure = RpcProcedureId(*req);
    switch (procedure) {
        case kSpExecuteSql: {
            const std::vector<ParameterDefinition> definitions = ParseDefinitions(param(1).text);
            if (!parameters(2, definitions)) return !closed_;
            const SessionScope scope = EnterScope(session_);
            std::map<std::string, Value> assigned;
            return execute(
                param(0).text, values, true,
                [&](TokenWriter& w, bool failed) {
                    w.returnStatus(failed ? -6 : 0);
                    WriteOutputParameters(w, *req, 2, definitions, assigned);
                    w.done(failed ? kDoneError : kDoneFinal, 0, 0, 0xFE);
                },
                &assigned, DefinedTypes(definitions), &scope);
        }
        case kSpPrepExec:
        case kSpPrepare: {
            const int handle = nextHandle_++;
            prepared_[handle] = Prepared{param(2).text, ParseDefinitions(param(1).text)};
            if (procedure == kSpPrepare) {
                TokenWriter w(version_);
                w.returnStatus(0);
                w.returnValueInt(0, req->parameters.empty() ? "" : req->parameters[0].name, handle);
                w.done(kDoneFinal, 0, 0, 0xFE);
                return send(kTabularResult, w.bytes());
            }
            const std::string name = req->parameters.empty() ? "" : req->parameters[0].name;
            if (!parameters(3, prepared_[handle].definitions)) return !closed_;
            return execute(
                param(2).text, values, true,
                [handle, name](TokenWriter& w, bool failed) {
                    w.returnStatus(failed ? -6 : 0);
                    w.returnValueInt(0, name, handle);
                    w.done(failed ? kDoneError : kDoneFinal, 0, 0, 0xFE);
                },
                nullptr, DefinedTypes(prepared_[handle].definitions));
        }
        case kSpExecute: {
            auto it = prepared_.find(static_cast<int>(param(0).number));
            if (it == prepared_.end()) {
                state_.logStatement(session_.spid, "(sp_execute of an unknown handle)");
                TokenWriter w(version_);
                w.message(
                    Message{8179, 2, 16,
                            "Could not find prepared statement with handle " + std::to_string(param(0).number) + ".", 1,
                            "sp_execute"},
                    state_.settings().serverName);
                done(w, true);
                return send(kTabularResult, w.bytes());
            }
            if (!parameters(1, it->second.definitions)) return !closed_;
            return execute(it->second.text, values, true, done, nullptr, DefinedTypes(it->second.definitions));
        }
        case kSpUnprepare: {
            prepared_.erase(static_cast<int>(param(0).number));
            TokenWriter w(version_);
            w.returnStatus(0);
            w.done(kDoneFinal, 0, 0, 0xFE);
            return send(kTabularResult, w.bytes());
        }
        case 0: {
            std::string text = "EXEC " + req->procName;
            for (size_t i = 0; i < req->parameters.size(); ++i)
                text += (i == 0 ? " " : ", ") + Literal(req->parameters[i].value);
            return execute(text, {}, false, nullptr);
        }
        default: return reject("(remote procedure call " + std::to_string(req->procId) + ")");
    }
}

void Connection::run() {
    loginDeadline_ = Channel::Clock::now() + std::chrono::seconds(state_.settings().loginTimeoutSeconds);
    Packet p;
    std::vector<uint8_t> first;
    if (channel_.receive(first, loginDeadline_) != Channel::Read::Data) return;
    reader_.Add(first.data(), first.size());
    if (!negotiate(p) || !login(p)) {
        channel_.shutdown();
        return;
    }
    loginDeadline_.reset();
    {
        std::lock_guard<std::recursive_mutex> lock(state_.mutex());
        state_.transactions().insert(&session_.transaction);  // it may hold another session's ##table
    }
    while (!closed_ && readMessage(p)) {
        if (killed()) break;  // a request that came before the KILL's end of reading
        resetIfAsked(p);
        bool ok = true;
        if (p.type == kSqlBatch) {
            size_t skip = 0;
            if (version_ >= kTds72 && p.payload.size() >= 4)
                skip = std::min<size_t>(Le32(p.payload, 0), p.payload.size());
            ok = execute(Utf16leToUtf8(p.payload.data() + skip, p.payload.size() - skip), {}, false, nullptr);
        } else if (p.type == kAttention) {
            TokenWriter w(version_);
            w.done(kDoneAttn, 0, 0);
            ok = send(kTabularResult, w.bytes());
        } else if (p.type == kTransactionManager) {
            TokenWriter w(version_);
            size_t skip = 0;
            if (version_ >= kTds72 && p.payload.size() >= 4)
                skip = std::min<size_t>(Le32(p.payload, 0), p.payload.size());
            Engine(state_, session_).transactionRequest(p.payload, skip, w);
            ok = send(kTabularResult, w.bytes());
        } else if (p.type == kRpc) {
            ok = rpc(p);
        } else {
            ok = false;
        }
        if (!ok) break;
    }
    channel_.shutdown();
    Engine(state_, session_).endSession();
    {
        std::lock_guard<std::recursive_mutex> lock(state_.mutex());
        state_.transactions().erase(&session_.transaction);
    }
    if (session_.entry) state_.unregisterSession(session_.entry);
}

}  // namespace standin
