// The connection as the wire shows it, to a client of raw sockets: what ends
// it before a login, the versions a login is answered in, encryption
// offered and refused, and the order of a cancel's answer.
#include "standin/wire/connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include "standin/wire/prelogin.h"
#include "standin/wire/server.h"
#include "standin/wire/tds_writer.h"

namespace standin {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// A stand-in in this process on a port of its own.
class RunningServer {
public:
    // Port 0 lets the system pick a free port. listen() runs here, before the thread starts, so
    // port_ is known and the socket is listening by the time a test builds its first Client.
    explicit RunningServer(int loginTimeoutSeconds) {
        // mkdtemp writes the generated name over the trailing X's, so this has to be a writable
        // array and not a pointer to a literal.
        char folder[] = "/tmp/standin-connection-XXXXXX";
        root_ = mkdtemp(folder);
        Settings settings;
        settings.port = 0;
        settings.dataRoot = root_;
        settings.logins = {LoginEntry{"sa", "secret", true}};
        settings.loginTimeoutSeconds = loginTimeoutSeconds;
        server_ = std::make_unique<Server>(settings);
        port_ = server_->listen();
        if (pipe(stop_) != 0) throw std::runtime_error("pipe");
        thread_ = std::thread([this] { server_->run(stop_[0]); });
    }
    // The order matters: the byte in the pipe is what tells run() to stop, so it is written before
    // join(), which would otherwise wait without end. The pipe and the data folder go only after
    // the thread that uses them has finished.
    ~RunningServer() {
        const char c = 1;
        (void)!write(stop_[1], &c, 1);
        thread_.join();
        close(stop_[0]);
        close(stop_[1]);
        std::filesystem::remove_all(root_);
    }
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;
    int port() const { return port_; }

private:
    std::string root_;
    std::unique_ptr<Server> server_;
    int port_ = 0;
    // The read end [0] is handed to the server's run(); the write end [1] is kept for the
    // destructor.
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

// A blocking IPv4 socket to the loopback address that frames and parses packets by hand, so a test
// sees exact bytes and can also send malformed ones. It owns the descriptor, hence no copies.
class Client {
public:
    explicit Client(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect");
    }
    ~Client() { close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // MSG_NOSIGNAL turns a write to a connection the server has closed into an error return;
    // without it SIGPIPE would end the whole test process. The ASSERT leaves just this function,
    // so the calling test goes on, marked as failed.
    void sendRaw(const Bytes& bytes) const {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    void send(uint8_t type, const Bytes& payload) const { sendRaw(Packetize(type, payload, 4096, 0)); }

    // The next whole message's payload; nothing when the server closed the
    // connection (or sent nothing for 5 seconds).
    std::optional<Bytes> message(uint8_t* type = nullptr) {
        Bytes out;
        // Gathers packets until one has the end-of-message bit, bit 0 of header byte 1. Bytes 2
        // and 3 are the packet's length, high byte first and including the 8 header bytes: 0x00
        // 0x15 is 21, so 13 bytes of body follow.
        for (;;) {
            Bytes header;
            if (!read(8, header)) return std::nullopt;
            if (type != nullptr) *type = header[0];
            const size_t length = static_cast<size_t>((header[2] << 8) | header[3]);
            Bytes body;
            // The check for less than 8 comes first because length - 8 is unsigned and would wrap
            // to a huge count. A length of exactly 8 is valid and adds an empty body.
            if (length < 8 || !read(length - 8, body)) return std::nullopt;
            out.insert(out.end(), body.begin(), body.end());
            if ((header[1] & 0x01) != 0) return out;
        }
    }
    // True when the server ends the connection within the time.
    bool closedWithin(std::chrono::milliseconds limit) {
        // The limit is a fixed point in time, so a server that keeps sending cannot stretch it.
        // Bytes that arrive meanwhile are read and dropped, since they don't count as a close.
        const auto until = Clock::now() + limit;
        uint8_t buf[4096];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return false;
            pollfd pfd{fd_, POLLIN, 0};
            // A timeout or an interrupted poll goes back to the top, where the remaining time
            // decides.
            if (poll(&pfd, 1, static_cast<int>(left)) <= 0) continue;
            // Zero is an orderly close and a negative result an error such as a reset; both count
            // as the server ending the connection.
            if (recv(fd_, buf, sizeof buf, 0) <= 0) return true;
        }
    }

    // Whatever bytes come next (nothing when the server closed the connection).
    std::optional<Bytes> some() {
        Bytes out;
        // Waits for one byte through read() and its 5-second limit, then takes what has already
        // arrived without waiting again. The result follows no packet or record boundary, so
        // callers must cope with partial data.
        if (!read(1, out)) return std::nullopt;
        uint8_t buf[16384];
        const ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) out.insert(out.end(), buf, buf + n);
        return out;
    }

private:
    // Fills `out` up to `count` bytes in total, counting what it already holds; a count of 0
    // succeeds without touching the socket. The 5 seconds apply to each wait, not to the whole
    // read.
    bool read(size_t count, Bytes& out) {
        while (out.size() < count) {
            pollfd pfd{fd_, POLLIN, 0};
            if (poll(&pfd, 1, 5000) <= 0) return false;
            uint8_t buf[4096];
            // Never asks for more than is still missing, so the bytes of the next packet stay in
            // the socket for the next call.
            const ssize_t n = recv(fd_, buf, std::min(sizeof buf, count - out.size()), 0);
            if (n <= 0) return false;
            out.insert(out.end(), buf, buf + n);
        }
        return true;
    }
    int fd_;
};

// Low byte first, as TDS writes the integers inside its messages: 0x0409 becomes 09 04. Bits above
// the lowest 16 are dropped.
void Put16(Bytes& b, size_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// The low half goes first, so 0x74000004 becomes 04 00 00 74.
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Text as UTF-16, low byte first: "sa" becomes 73 00 61 00. Each char becomes one code unit, which
// is right for ASCII input alone.
Bytes Wide(const std::string& ascii) {
    Bytes b;
    for (char c : ascii) Put16(b, static_cast<uint8_t>(c));
    return b;
}

// The option table comes first: a token, then offset and length, both high byte first. Two entries
// of 5 bytes and the 0xFF terminator make 11 bytes, so VERSION's 6 bytes start at 11 and
// ENCRYPTION's single byte at 11 + 6 = 17. A change to the table moves both offsets.
Bytes PreloginOffer(uint8_t encryption) {
    Bytes b = {0x00, 0, 11, 0, 6, 0x01, 0, 17, 0, 1, 0xFF};
    b.insert(b.end(), {11, 0, 0, 0, 0, 0});
    b.push_back(encryption);
    return b;
}

// LOGIN7 of sa/secret asking for the given version.
Bytes Login(uint32_t version, const std::string& password = "secret") {
    const std::string fields[] = {"host", "sa", password, "wire-test", "", "", "", "", ""};
    // `fixed` holds the part with set positions and `data` the strings its offsets point to. They
    // are built side by side because an offset depends on the strings already placed, and joined
    // at the end.
    Bytes fixed;
    Put32(fixed, 0);  // length, set below
    Put32(fixed, version);
    Put32(fixed, 4096);
    for (int i = 0; i < 3; ++i) Put32(fixed, 0);    // program version, process, connection
    fixed.insert(fixed.end(), {0xE0, 0x03, 0, 0});  // option flags
    Put32(fixed, 0);                                // time zone
    Put32(fixed, 0x0409);                           // LCID
    Bytes data;
    // The size of the fixed part, and so the position of the first string, counted from the start
    // of the message. It must agree with the final resize to 94 below.
    size_t at = 94;
    // host, user, password, program, server, extension, library, language, database
    for (int i = 0; i < 9; ++i) {
        Bytes text = Wide(fields[i]);
        if (i == 2) {
            for (uint8_t& c : text) c = static_cast<uint8_t>((((c & 0x0F) << 4) | (c >> 4)) ^ 0xA5);
        }
        // The offset is in bytes but the length in characters. "host" is at 94 with length 4 and
        // takes 8 bytes, so "sa" is at 102 with length 2 and the password at 106.
        Put16(fixed, at + data.size());
        Put16(fixed, fields[i].size());
        data.insert(data.end(), text.begin(), text.end());
    }
    fixed.insert(fixed.end(), 6, 0);                             // client id
    for (int i = 0; i < 4; ++i) Put16(fixed, at + data.size());  // SSPI, attach file, change password: empty
    fixed.resize(94 - 4, 0);
    Put32(fixed, 0);  // long SSPI
    fixed.resize(94, 0);
    fixed.insert(fixed.end(), data.begin(), data.end());
    // The length can be filled in only now that the strings are attached. Their 21 characters for
    // the default password take 42 bytes, and 94 + 42 = 136 gives 0x88 here and 0 in the next
    // byte. The upper two bytes stay 0, which is enough below 65,536.
    fixed[0] = static_cast<uint8_t>(fixed.size());
    fixed[1] = static_cast<uint8_t>(fixed.size() >> 8);
    return fixed;
}

// The header block precedes the text. Its total of 22 covers its own 4 bytes and one header of 18:
// 4 for the length, 2 for the type, 8 for the transaction descriptor and 4 for the count of
// outstanding requests.
Bytes Batch(const std::string& text) {
    Bytes b;
    Put32(b, 22);  // ALL_HEADERS: one transaction descriptor
    Put32(b, 18);
    Put16(b, 2);
    b.insert(b.end(), 8, 0);
    Put32(b, 1);
    const Bytes t = Wide(text);
    b.insert(b.end(), t.begin(), t.end());
    return b;
}

// `body` is what follows the type byte. For tokens with a 2-byte length it still begins with that
// length, so their first data byte is body[2].
struct Token {
    uint8_t type;
    Bytes body;
};

// The tokens of an answer that holds only those a login or a small batch
// has: ENVCHANGE, INFO, ERROR, LOGINACK, COLMETADATA of one int, ROW, DONE.
std::vector<Token> Tokens(const Bytes& answer, bool wideDone = true) {
    std::vector<Token> out;
    // Tokens carry no common length, so the size of each has to be worked out from its type before
    // the next one can be found.
    for (size_t at = 0; at < answer.size();) {
        const uint8_t type = answer[at++];
        size_t length = 0;
        switch (type) {
            case 0xE3:
            case 0xAB:
            case 0xAA:
            // These four types state their length in two bytes, low byte first, not counting those
            // two bytes themselves; hence the 2 added.
            case 0xAD: length = 2 + static_cast<size_t>(answer[at] | (answer[at + 1] << 8)); break;
            case 0xFD:
            case 0xFE:
            // A status and a command of 2 bytes each, then the row count: 8 bytes from TDS 7.2 on,
            // 4 before it. The stream doesn't say which, so the caller passes wideDone.
            case 0xFF: length = wideDone ? 12 : 8; break;
            // For one column: count 2, user type 4, flags 2, type 1, size 1, name length 1, then
            // the name at two bytes per character. The name length is therefore at offset 10. An
            // unnamed column gives 11 bytes in all.
            case 0x81: length = 2 + 4 + 2 + 1 + 1 + 1 + 2 * answer[at + 10]; break;
            // A length byte and the 4 bytes of a non-null int.
            case 0xD1: length = 5; break;
            // With an unknown type the next token can't be found, so parsing stops with the tokens
            // so far and the test is marked as failed.
            default: ADD_FAILURE() << "token " << int(type); return out;
        }
        out.push_back(
            {type, Bytes(answer.begin() + static_cast<long>(at), answer.begin() + static_cast<long>(at + length))});
        at += length;
    }
    return out;
}

// The status is the first two bytes of the body, low byte first. Valid for DONE tokens alone.
uint16_t DoneStatus(const Token& t) { return static_cast<uint16_t>(t.body[0] | (t.body[1] << 8)); }

// Logs in without encryption at 7.4.
void LogIn(Client& c) {
    // Saying that encryption is not supported is what lets the login below travel in clear; with
    // the other offers the server expects TLS first.
    c.send(kPrelogin, PreloginOffer(kEncryptNotSup));
    ASSERT_TRUE(c.message());
    c.send(kLogin7, Login(kTds74));
    const std::optional<Bytes> answer = c.message();
    ASSERT_TRUE(answer);
    // A successful login ends in a plain DONE with status 0: no error, no row count and nothing
    // more to follow.
    ASSERT_EQ(Tokens(*answer).back().type, 0xFD);
    ASSERT_EQ(DoneStatus(Tokens(*answer).back()), 0);
}

// A TDS client's side of TLS, over memory buffers: the handshake inside
// PRELOGIN packets, then records straight over the socket. It trusts any
// certificate, as the clients' "trust the server certificate" does.
class TlsClient {
public:
    // OpenSSL never touches the socket here. Bytes from the server are written to in_, and what
    // OpenSSL wants to send collects in out_, so this class can decide whether they go inside
    // PRELOGIN packets or straight out.
    TlsClient() : ctx_(SSL_CTX_new(TLS_client_method())), ssl_(SSL_new(ctx_)) {
        BIO* in = BIO_new(BIO_s_mem());
        BIO* out = BIO_new(BIO_s_mem());
        in_ = in;
        out_ = out;
        // From here ssl_ owns both buffers and SSL_free releases them; in_ and out_ are borrowed
        // pointers that must not be freed separately.
        SSL_set_bio(ssl_, in, out);
        SSL_set_connect_state(ssl_);
    }
    ~TlsClient() {
        SSL_free(ssl_);
        SSL_CTX_free(ctx_);
    }
    TlsClient(const TlsClient&) = delete;
    TlsClient& operator=(const TlsClient&) = delete;

    // The handshake; `types` gets the packet type of each server message.
    bool handshake(Client& c, std::vector<uint8_t>& types) {
        for (;;) {
            const int r = SSL_do_handshake(ssl_);
            // Drained before the result is looked at, because a step that completes the handshake
            // may also have produced bytes the server still needs.
            const Bytes flight = drain();
            if (!flight.empty()) c.send(kPrelogin, flight);
            if (r == 1) return true;
            // Needing more input is the one reason to go on; anything else is a failed handshake.
            if (SSL_get_error(ssl_, r) != SSL_ERROR_WANT_READ) return false;
            uint8_t type = 0;
            const std::optional<Bytes> reply = c.message(&type);
            if (!reply) return false;
            types.push_back(type);
            // message() has already removed the packet headers, so OpenSSL gets nothing but TLS
            // bytes.
            BIO_write(in_, reply->data(), static_cast<int>(reply->size()));
        }
    }
    // A message sent in TLS.
    void send(Client& c, uint8_t type, const Bytes& payload) {
        // The packets are built first and encrypted whole, so the TDS headers are inside the TLS
        // records. That is the reverse of the handshake, where the TLS bytes are inside the
        // packets.
        const Bytes packets = Packetize(type, payload, 4096, 0);
        SSL_write(ssl_, packets.data(), static_cast<int>(packets.size()));
        c.sendRaw(drain());
    }
    // The next message, received in TLS.
    std::optional<Bytes> message(Client& c) {
        for (;;) {
            // Looked at before the socket: one read may have brought in several messages, and
            // waiting for more bytes would then stall.
            if (std::optional<Bytes> m = next()) return m;
            const std::optional<Bytes> records = c.some();
            if (!records) return std::nullopt;
            // A record that is still incomplete makes SSL_read return nothing, and the loop
            // fetches more bytes.
            BIO_write(in_, records->data(), static_cast<int>(records->size()));
            uint8_t buf[16384];
            int n = 0;
            while ((n = SSL_read(ssl_, buf, sizeof buf)) > 0) plain_.insert(plain_.end(), buf, buf + n);
        }
    }

private:
    // Takes everything waiting in out_. An empty memory buffer gives a result of 0 or less, which
    // ends the loop.
    Bytes drain() {
        Bytes out;
        uint8_t buf[4096];
        int n = 0;
        while ((n = BIO_read(out_, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
        return out;
    }
    // A whole message out of the plain bytes, if they hold one.
    std::optional<Bytes> next() {
        Bytes out;
        // Walks the packets without removing any until the last one of the message is found. If
        // the data ends earlier, plain_ is unchanged and the next call starts again from the same
        // place.
        for (size_t at = 0; at + 8 <= plain_.size();) {
            const size_t length = static_cast<size_t>((plain_[at + 2] << 8) | plain_[at + 3]);
            if (length < 8 || at + length > plain_.size()) return std::nullopt;
            out.insert(out.end(), plain_.begin() + static_cast<long>(at + 8),
                       plain_.begin() + static_cast<long>(at + length));
            const bool last = (plain_[at + 1] & 0x01) != 0;
            at += length;
            if (last) {
                // Removes this message's packets, headers included, and keeps whatever belongs to
                // the next one.
                plain_.erase(plain_.begin(), plain_.begin() + static_cast<long>(at));
                return out;
            }
        }
        return std::nullopt;
    }

    SSL_CTX* ctx_;
    SSL* ssl_;
    BIO* in_ = nullptr;
    BIO* out_ = nullptr;
    // Decrypted bytes not yet returned as a message; the front is always the start of a packet
    // header.
    Bytes plain_;
};

// Parses with 12-byte DONE tokens, so the answer must be to a login at 7.2 or later.
bool HasLoginAck(const Bytes& answer) {
    for (const Token& t : Tokens(answer)) {
        if (t.type == 0xAD) return true;
    }
    return false;
}

TEST(ConnectionWire, TheHandshakeTravelsInPreloginPacketsThenTheLoginOrAllOfItInTls) {
    RunningServer server(30);
    for (const uint8_t offered : {kEncryptOff, kEncryptOn}) {
        SCOPED_TRACE(int(offered));
        Client client(server.port());
        client.send(kPrelogin, PreloginOffer(offered));
        ASSERT_TRUE(client.message());
        TlsClient tls;
        std::vector<uint8_t> types;
        ASSERT_TRUE(tls.handshake(client, types));
        // Compared with a list of the same length, since the number of round trips depends on the
        // TLS version agreed on.
        EXPECT_EQ(types, std::vector<uint8_t>(types.size(), kPrelogin));
        tls.send(client, kLogin7, Login(kTds74));
        if (offered == kEncryptOff) {
            // the login alone in TLS: the answer and what follows in clear
            const std::optional<Bytes> answer = client.message();
            ASSERT_TRUE(answer);
            EXPECT_TRUE(HasLoginAck(*answer));
            client.send(kSqlBatch, Batch("select 1"));
            ASSERT_TRUE(client.message());
        } else {
            const std::optional<Bytes> answer = tls.message(client);
            ASSERT_TRUE(answer);
            EXPECT_TRUE(HasLoginAck(*answer));
            tls.send(client, kSqlBatch, Batch("select 1"));
            const std::optional<Bytes> result = tls.message(client);
            ASSERT_TRUE(result);
            // The result starts with its column description, which shows that the batch ran and
            // that its answer came back through TLS.
            EXPECT_EQ(Tokens(*result).front().type, 0x81);
        }
    }
    // a handshake that is no TLS ends the connection
    Client client(server.port());
    // The offer itself is valid, so the close below comes from the text sent where the first TLS
    // bytes belong. The 2 seconds are far below the login timeout of 30, which therefore can't be
    // the cause.
    client.send(kPrelogin, PreloginOffer(kEncryptOn));
    ASSERT_TRUE(client.message());
    client.send(kPrelogin, Wide("no handshake"));
    EXPECT_TRUE(client.closedWithin(std::chrono::milliseconds(2000)));
}

// What comes before a WAITFOR, a NOWAIT message above all, reaches the
// client before the wait ends, in packets that are not the answer's last.
TEST(ConnectionWire, AnAnswerStreamsBeforeAWait) {
    RunningServer server(30);
    Client c(server.port());
    LogIn(c);
    const auto started = Clock::now();
    c.send(kSqlBatch, Batch("raiserror('early', 0, 1) with nowait\nwaitfor delay '00:00:02'\nselect 1"));
    // some() and not message(): a whole message would be complete only after the delay. The 1.5
    // seconds allowed are less than the 2 of the WAITFOR, so the bytes can't have waited for its
    // end.
    const std::optional<Bytes> first = c.some();
    ASSERT_TRUE(first);
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(1500)) << "held until the wait ended";
    ASSERT_GE(first->size(), 8u);
    EXPECT_EQ((*first)[1] & 0x01, 0) << "the first packet is not the answer's last";
    const Bytes early = Wide("early");
    EXPECT_NE(std::search(first->begin(), first->end(), early.begin(), early.end()), first->end());
}

// A cancel that comes while rows stream ends them at once: the rest is not sent.
TEST(ConnectionWire, ACancelIsSeenBetweenRows) {
    RunningServer server(30);
    Client c(server.port());
    LogIn(c);
    c.send(kSqlBatch, Batch("create table big (v nvarchar(4000))"));
    ASSERT_TRUE(c.message());
    const std::string rows = "insert into big select v from big";
    c.send(kSqlBatch, Batch("insert into big values (N'" + std::string(4000, 'x') + "')"));
    ASSERT_TRUE(c.message());
    // Each pass inserts the table into itself and so doubles it: 1 row becomes 2 to the power of
    // 10.
    for (int i = 0; i < 10; ++i) {  // 1,024 rows of 8,000 bytes
        c.send(kSqlBatch, Batch(rows));
        ASSERT_TRUE(c.message());
    }
    c.send(kSqlBatch, Batch("select v from big"));
    // Sent before any of the answer is read, so the cancel is on its way while the server still
    // has rows to send.
    c.send(kAttention, {});
    size_t bytes = 0;
    bool acknowledged = false;
    // The first message is the answer cut short, whose size counts toward the total; the loop ends
    // at the acknowledgement, 1 type byte and 12 of body.
    while (!acknowledged) {
        const std::optional<Bytes> answer = c.message();
        ASSERT_TRUE(answer);
        bytes += answer->size();
        // the acknowledgement: a message of a DONE with the attention bit alone
        acknowledged = answer->size() == 13 && (*answer)[0] == 0xFD && ((*answer)[1] & kDoneAttn) != 0;
    }
    // All the rows would be 8,192,000 bytes. Half of that leaves room for what was sent before the
    // cancel was noticed.
    EXPECT_LT(bytes, size_t{1024} * 8000 / 2) << "the rows after the cancel were sent";
}

// An error in the middle of a result set comes after the rows made before
// it, and its DONE has the error bit and counts them, a SELECT's.
TEST(ConnectionWire, AnErrorAmongRowsComesAfterThemAndItsDoneCountsThem) {
    RunningServer server(30);
    Client c(server.port());
    LogIn(c);
    c.send(kSqlBatch, Batch("create table mixed (n varchar(10))\ninsert into mixed values ('1'), ('2'), ('x'), ('4')"));
    ASSERT_TRUE(c.message());
    c.send(kSqlBatch, Batch("select cast(n as int) from mixed"));
    const std::optional<Bytes> answer = c.message();
    ASSERT_TRUE(answer);
    const std::vector<Token> tokens = Tokens(*answer);
    std::vector<uint8_t> types;
    for (const Token& t : tokens) types.push_back(t.type);
    // 'x' is the third value: two rows are out by then, the error follows, and '4' is never
    // reached.
    ASSERT_EQ(types, (std::vector<uint8_t>{0x81, 0xD1, 0xD1, 0xAA, 0xFD}));
    EXPECT_EQ(tokens[1].body, (Bytes{4, 1, 0, 0, 0}));
    EXPECT_EQ(tokens[2].body, (Bytes{4, 2, 0, 0, 0}));
    // The error number follows the token's two length bytes; 245 is SQL Server's number for a
    // failed conversion.
    EXPECT_EQ(Bytes(tokens[3].body.begin() + 2, tokens[3].body.begin() + 6), (Bytes{245, 0, 0, 0}));
    // Status in two bytes, the command 0xC1 in two, then the count of 2 in eight.
    EXPECT_EQ(tokens[4].body, (Bytes{kDoneError | kDoneCount, 0, 0xC1, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ConnectionWire, WhatIsNoTdsClientIsClosedAtOnce) {
    RunningServer server(30);
    // The header is consistent, 8 + 3 = 11 bytes, but the 3 bytes of payload can't hold even one
    // 5-byte option entry.
    Bytes shortPrelogin = {kPrelogin, 1, 0, 11, 0, 0, 1, 0, 0x00, 0, 5};
    // The option claims 6 bytes at offset 200 of a payload that is 6 bytes long.
    Bytes outside = Packetize(kPrelogin, {0x00, 0, 200, 0, 6, 0xFF}, 4096, 0);
    Bytes unknownEncryption = Packetize(kPrelogin, PreloginOffer(0x07), 4096, 0);
    // The ENCRYPTION entry is well formed, with its byte at offset 6 inside the payload, so the
    // missing VERSION is what is tested.
    Bytes versionNotFirst = Packetize(kPrelogin, {0x01, 0, 6, 0, 1, 0xFF, 0}, 4096, 0);
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        // TLS first is TDS 8.0, but a handshake record that holds no ClientHello is not
        {"a TLS record that is no ClientHello", {0x16, 0x03, 0x01, 0x00, 0x04, 0xFF, 0x00, 0x00, 0x00}},
        {"an HTTP request", {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n'}},
        {"a PRELOGIN cut short", shortPrelogin},
        {"a PRELOGIN option outside the message", outside},
        {"a PRELOGIN without VERSION first", versionNotFirst},
        {"an unknown ENCRYPTION value", unknownEncryption},
        {"a LOGIN7 shorter than its fixed part", Packetize(kLogin7, Bytes(40, 0), 4096, 0)},
        {"a SQL batch before any login", Packetize(kSqlBatch, Batch("select 1"), 4096, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Client client(server.port());
        client.sendRaw(c.bytes);
        // With a login timeout of 30 seconds, a close within 2 shows that the input was refused
        // and not merely timed out.
        EXPECT_TRUE(client.closedWithin(std::chrono::milliseconds(2000)));
    }
}

TEST(ConnectionWire, AClientThatDoesNotLogInIsClosedAfterTheLoginTimeout) {
    RunningServer server(1);
    for (bool prelogin : {false, true}) {
        SCOPED_TRACE(prelogin ? "after PRELOGIN" : "silent");
        Client client(server.port());
        if (prelogin) {
            client.send(kPrelogin, PreloginOffer(kEncryptNotSup));
            ASSERT_TRUE(client.message());
        }
        // Taken after the connection is made and PRELOGIN answered, when part of the 1-second
        // limit may already be used up; hence the lower bound of 700 milliseconds and not 1000.
        const auto started = Clock::now();
        EXPECT_TRUE(client.closedWithin(std::chrono::milliseconds(3000)));
        EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(700));
    }
    // a client that logged in has no such limit
    Client client(server.port());
    LogIn(client);
    // Half a second past the login timeout, the session must still be open.
    EXPECT_FALSE(client.closedWithin(std::chrono::milliseconds(1500)));
}

TEST(ConnectionWire, EachVersionIsAnsweredInItsOwnOrRefused) {
    RunningServer server(30);
    const struct {
        uint32_t asked;
        std::optional<uint32_t> answered;  // as LOGINACK writes it; nothing: closed
    } cases[] = {
        {0x70000000, 0x07000000},   {0x71000000, 0x07010000},   {0x71000001, 0x71000001}, {0x72090002, 0x72090002},
        {0x730A0003, 0x730A0003},   {0x730B0003, 0x730B0003},   {0x74000004, 0x74000004}, {0x75000000, 0x74000004},
        {0x6FFFFFFF, std::nullopt}, {0x00000000, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        Client client(server.port());
        // No PRELOGIN goes first: a LOGIN7 as the opening message is accepted and answered in
        // clear.
        client.send(kLogin7, Login(c.asked));
        const std::optional<Bytes> answer = client.message();
        if (!c.answered) {
            EXPECT_FALSE(answer);
            continue;
        }
        ASSERT_TRUE(answer);
        bool acknowledged = false, collation = false, charset = false;
        // 0x72090002 is the first version in the table whose DONE has the 8-byte row count.
        for (const Token& t : Tokens(*answer, c.asked >= 0x72090002)) {
            if (t.type == 0xE3) {
                // body[2] is the kind of change, after the two length bytes: 7 announces the
                // collation and 3 the character set.
                collation = collation || t.body[2] == 7;
                charset = charset || t.body[2] == 3;
            }
            if (t.type != 0xAD) continue;
            acknowledged = true;
            // After the two length bytes and one interface byte, the version is written high byte
            // first, unlike the same number in LOGIN7: 0x74000004 arrives as 74 00 00 04.
            const uint32_t v =
                uint32_t{t.body[3]} << 24 | uint32_t{t.body[4]} << 16 | uint32_t{t.body[5]} << 8 | t.body[6];
            EXPECT_EQ(v, *c.answered);
        }
        EXPECT_TRUE(acknowledged);
        // 7.0 knows no collation: the character set is named instead
        EXPECT_EQ(collation, c.asked >= 0x71000000);
        EXPECT_EQ(charset, c.asked < 0x71000000);
    }
}

TEST(ConnectionWire, EncryptionOfferedIsAnsweredAsSqlServerDoes) {
    RunningServer server(30);
    const struct {
        uint8_t offered;
        uint8_t answered;
        bool plainLoginAccepted;
    } cases[] = {
        {kEncryptNotSup, kEncryptNotSup, true},
        // the login in TLS, or the whole connection: a plain login is
        // refused by closing
        {kEncryptOff, kEncryptOff, false},
        {kEncryptOn, kEncryptOn, false},
        {kEncryptReq, kEncryptOn, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.offered));
        Client client(server.port());
        client.send(kPrelogin, PreloginOffer(c.offered));
        const std::optional<Bytes> answer = client.message();
        ASSERT_TRUE(answer);
        const std::optional<Prelogin> read = ReadPrelogin(*answer);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->encryption, c.answered);
        client.send(kLogin7, Login(kTds74));
        const std::optional<Bytes> login = client.message();
        // The same plain login is sent in all four cases, so the encryption agreed on before it
        // decides whether an answer comes.
        EXPECT_EQ(login.has_value(), c.plainLoginAccepted);
    }
}

TEST(ConnectionWire, ACancelEndsTheAnswerThenAcknowledgesInAMessageOfItsOwn) {
    RunningServer server(30);
    Client client(server.port());
    LogIn(client);
    client.send(kSqlBatch, Batch("select 1 WAITFOR DELAY '00:00:20'"));
    // Time for the first statement to finish and the wait to begin, so that the cancel interrupts
    // the WAITFOR.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto started = Clock::now();
    client.send(kAttention, {});
    const std::optional<Bytes> interrupted = client.message();
    ASSERT_TRUE(interrupted);
    const std::vector<Token> answer = Tokens(*interrupted);
    // At least the column description, the row and a closing DONE.
    ASSERT_GE(answer.size(), 3u);
    EXPECT_EQ(answer[0].type, 0x81) << "the first statement's result";
    EXPECT_EQ(answer.back().type, 0xFD);
    EXPECT_EQ(DoneStatus(answer.back()) & (kDoneAttn | kDoneMore), 0) << "the interrupted answer ends";
    const std::optional<Bytes> ack = client.message();
    ASSERT_TRUE(ack);
    const std::vector<Token> acknowledgement = Tokens(*ack);
    ASSERT_EQ(acknowledgement.size(), 1u);
    // Compared for equality, not by mask: the acknowledgement must carry no other status bit.
    EXPECT_EQ(DoneStatus(acknowledgement[0]), kDoneAttn);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
    // the connection serves the next request
    client.send(kSqlBatch, Batch("select 2"));
    const std::optional<Bytes> next = client.message();
    ASSERT_TRUE(next);
    // The cancel was used up by the request it interrupted and must not mark the next answer.
    EXPECT_EQ(DoneStatus(Tokens(*next).back()) & kDoneAttn, 0);

    // a cancel that arrives with its request, in one segment
    Bytes both = Packetize(kSqlBatch, Batch("WAITFOR DELAY '00:00:20'"), 4096, 0);
    const Bytes attention = Packetize(kAttention, {}, 4096, 0);
    both.insert(both.end(), attention.begin(), attention.end());
    client.sendRaw(both);
    // The answer of the cancelled batch comes first even though the cancel arrived along with it;
    // the acknowledgement is the second message.
    ASSERT_TRUE(client.message());
    const std::optional<Bytes> again = client.message();
    ASSERT_TRUE(again);
    EXPECT_EQ(DoneStatus(Tokens(*again).back()), kDoneAttn);

    // a cancel after the answer: the acknowledgement alone
    client.send(kAttention, {});
    const std::optional<Bytes> late = client.message();
    ASSERT_TRUE(late);
    // No request is running, so there is no answer to end and the lone DONE is the whole message.
    ASSERT_EQ(Tokens(*late).size(), 1u);
    EXPECT_EQ(DoneStatus(Tokens(*late)[0]), kDoneAttn);
}

}  // namespace
}  // namespace standin
