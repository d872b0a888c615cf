#include "standin/wire/rpc.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <thread>

#include "standin/wire/connection.h"
#include "standin/wire/tls.h"

namespace standin {
namespace {

void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}
void PutUtf16(std::vector<uint8_t>& b, const std::string& ascii) {
    for (char c : ascii) Put16(b, static_cast<uint8_t>(c));
}

// A client that speaks TDS 7.4 itself, as drivers other than FreeTDS do:
// the calls below are the ones jTDS makes for its prepared statements.
class RawClient {
public:
    explicit RawClient(ServerState& state) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::runtime_error("socketpair");
        socket_ = fds[0];
        server_ = std::thread([this, &state, fd = fds[1]] {
            Connection(state, tls_, fd).run();
            close(fd);
        });
    }
    ~RawClient() {
        shutdown(socket_, SHUT_RDWR);
        server_.join();
        close(socket_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    std::vector<uint8_t> login(const std::string& user, const std::string& password) {
        std::vector<uint8_t> b(94, 0);
        b[4] = 0x04;  // TDS 7.4, little-endian
        b[7] = 0x74;
        std::vector<uint8_t> data;
        auto field = [&](size_t header, const std::string& text, bool hidden) {
            const size_t at = 94 + data.size();
            b[header] = static_cast<uint8_t>(at);
            b[header + 1] = static_cast<uint8_t>(at >> 8);
            b[header + 2] = static_cast<uint8_t>(text.size());
            for (char c : text) {
                auto u = static_cast<uint8_t>(c);
                if (hidden) u = static_cast<uint8_t>((((u & 0x0F) << 4) | (u >> 4)) ^ 0xA5);
                data.push_back(u);
                data.push_back(hidden ? 0xA5 : 0);
            }
        };
        field(36, "raw", false);
        field(40, user, false);
        field(44, password, true);
        b.insert(b.end(), data.begin(), data.end());
        return exchange(0x10, b);
    }

    // A remote procedure call by number, or by name, after the headers of
    // TDS 7.2 on.
    std::vector<uint8_t> call(uint16_t procedure, const std::vector<uint8_t>& parameters,
                              const std::string& name = "") {
        std::vector<uint8_t> b = {22, 0, 0, 0, 18, 0, 0, 0, 2, 0};
        b.resize(18, 0);  // no transaction
        Put32(b, 1);
        if (name.empty()) {
            Put16(b, 0xFFFF);
            Put16(b, procedure);
        } else {
            Put16(b, static_cast<uint16_t>(name.size()));
            PutUtf16(b, name);
        }
        Put16(b, 0);
        b.insert(b.end(), parameters.begin(), parameters.end());
        return exchange(0x03, b);
    }

private:
    std::vector<uint8_t> exchange(uint8_t type, const std::vector<uint8_t>& payload) const {
        std::vector<uint8_t> packet = {
            type, 0x01, static_cast<uint8_t>((payload.size() + 8) >> 8), static_cast<uint8_t>(payload.size() + 8), 0, 0,
            1,    0};
        packet.insert(packet.end(), payload.begin(), payload.end());
        if (send(socket_, packet.data(), packet.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(packet.size())) return {};
        PacketReader reader;
        Packet answer;
        while (reader.Next(answer) != PacketReader::Result::Message) {
            uint8_t buf[4096];
            const ssize_t n = recv(socket_, buf, sizeof buf, 0);
            if (n <= 0) return {};
            reader.Add(buf, static_cast<size_t>(n));
        }
        return answer.payload;
    }

    TlsContext tls_;  // offered by the connection, not asked for by this client
    int socket_ = -1;
    std::thread server_;
};

// RPC parameters: unnamed, an int (INTN) or an nvarchar.
std::vector<uint8_t> IntParameter(std::optional<int32_t> value, bool output = false) {
    std::vector<uint8_t> b = {0, static_cast<uint8_t>(output ? 1 : 0), 0x26, 4};
    if (!value) {
        b.push_back(0);
        return b;
    }
    b.push_back(4);
    Put32(b, static_cast<uint32_t>(*value));
    return b;
}
std::vector<uint8_t> TextParameter(const std::string& ascii) {
    std::vector<uint8_t> b = {0, 0, 0xE7};
    Put16(b, 8000);
    b.insert(b.end(), {0x09, 0x04, 0xD0, 0x00, 0x34});
    Put16(b, static_cast<uint16_t>(2 * ascii.size()));
    PutUtf16(b, ascii);
    return b;
}
std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
bool Holds(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

TEST(RawConnection, PreparedStatementRunsByHandleWithItsParameterDefinitions) {
    Settings settings;
    settings.logins = {LoginEntry{"sa", "secret", true}};
    ServerState state(settings);
    RawClient client(state);
    ASSERT_TRUE(Holds(client.login("sa", "secret"), {0xAD})) << "no LOGINACK";

    const std::vector<uint8_t> preparation =
        Joined({IntParameter(std::nullopt, true), TextParameter("@P0 int,@P1 nvarchar(4)"),
                TextParameter("select @P0 * 10 as v, @P1 as w")});
    // by name as well: prepared, not run
    const auto named = client.call(0, preparation, "sp_prepare");
    EXPECT_FALSE(Holds(named, {0x81})) << "a result set";
    EXPECT_FALSE(Holds(named, {0xAA})) << "an error";
    EXPECT_TRUE(Holds(named, {0xAC})) << "no handle";
    const auto prepared = client.call(kSpPrepare, preparation);
    EXPECT_FALSE(Holds(prepared, {0x81})) << "a result set";
    // RETURNVALUE, its int last, then the DONEPROC
    ASSERT_GE(prepared.size(), 17u);
    ASSERT_EQ(prepared[prepared.size() - 13], 0xFE);
    const std::vector<uint8_t> handle(prepared.end() - 17, prepared.end() - 13);

    for (int32_t n : {2, 7}) {
        SCOPED_TRACE(n);
        const auto ran =
            client.call(kSpExecute, Joined({IntParameter(static_cast<int32_t>(handle[0] | (handle[1] << 8))),
                                            IntParameter(n), TextParameter("abc")}));
        EXPECT_FALSE(Holds(ran, {0xAA})) << "an error";
        EXPECT_TRUE(Holds(ran, {0xD1, 4, static_cast<uint8_t>(10 * n), 0, 0, 0})) << "the row's int";
        EXPECT_TRUE(Holds(ran, {6, 0, 'a', 0, 'b', 0, 'c', 0})) << "its text, nvarchar as it came";
    }

    const auto unknown = client.call(kSpExecute, IntParameter(99));
    // ERROR 8179, then the procedure's failed end
    EXPECT_TRUE(Holds(unknown, {0xAA}));
    EXPECT_TRUE(Holds(unknown, {0xF3, 0x1F, 0, 0})) << "8179";
    EXPECT_EQ(unknown[unknown.size() - 13], 0xFE);
    EXPECT_EQ(unknown[unknown.size() - 12] & 0x02, 0x02);
}

// One parameter of each typed kind as a driver sends it, read back as the
// value SQL Server would hold.
TEST(RpcParameters, TypedValuesAreReadWhole) {
    const struct {
        std::vector<uint8_t> typed;  // type info and value
        const char* expected;        // as text; "refused" for a malformed one
    } kCases[] = {
        {{0x26, 1, 1, 200}, "200"},  // tinyint, unsigned
        {{0x26, 8, 8, 0x01, 0, 0, 0, 0, 0, 0x20, 0}, "9007199254740993"},
        {{0x26, 8, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "-1"},
        {{0x68, 1, 1, 1}, "1"},
        {{0x6A, 5, 10, 2, 5, 1, 0xF4, 0x01, 0, 0}, "5.00"},  // decimal(10,2) 500
        {{0x6C, 5, 5, 1, 5, 0, 0x39, 0x30, 0, 0}, "-1234.5"},
        {{0x6A, 5, 2, 0, 5, 1, 0xE8, 0x03, 0, 0}, "refused"},  // 1000 in two digits
        {{0x6D, 8, 8, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, "1.5"},
        {{0x6D, 8, 0}, ""},
        // 2024-01-02 03:04:05.123 as datetime: 45291 days, 3,313,537 three-hundredths
        {{0x6F, 8, 8, 0xEB, 0xB0, 0, 0, 0x81, 0x8F, 0x32, 0}, "Jan  2 2024  3:04AM"},
        {{0x28, 3, 0x46, 0x46, 0x0B}, "2024-01-02"},
        {{0x2A, 0, 6, 0x25, 0x2B, 0, 0x46, 0x46, 0x0B}, "2024-01-02 03:04:05"},
        {{0x24, 16, 16, 0xFF, 0x19, 0x96, 0x6F, 0x86, 0x8B, 0x11, 0xD0, 0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF},
         "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
        // 2024-01-02 01:04:05 UTC at +02:00
        {{0x2B, 0, 8, 0x05, 0x0F, 0, 0x46, 0x46, 0x0B, 120, 0}, "2024-01-02 03:04:05 +02:00"},
        // money in ten-thousandths, the high half first: 12.5, -12.5, the largest
        {{0x6E, 8, 8, 0, 0, 0, 0, 0x48, 0xE8, 0x01, 0x00}, "12.50"},
        {{0x6E, 8, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0xB8, 0x17, 0xFE, 0xFF}, "-12.50"},
        {{0x6E, 8, 8, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}, "922337203685477.58"},
        {{0x6E, 4, 4, 0xF0, 0xD8, 0xFF, 0xFF}, "-1.00"},
        {{0x6E, 8, 0}, ""},
        {{0x6E, 8, 5, 0, 0, 0, 0, 0}, "refused"},
        {{0x7A, 0x10, 0x27, 0, 0}, "1.00"},
        // 03:04:05 in seconds (scale 0); a day is beyond a time of day
        {{0x29, 0, 3, 0x25, 0x2B, 0}, "03:04:05"},
        {{0x29, 0, 3, 0x80, 0x51, 0x01}, "refused"},
        {{0x29, 7, 3, 0, 0, 0}, "refused"},
        // xml in UTF-16 chunks, with no schema and with one named
        {{0xF1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, '<', 0, 'a', 0, 0, 0, 0, 0}, "<a"},
        {{0xF1, 1, 1, 'd', 0, 1, 's', 0, 1, 0, 'c', 0, 4, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, '<', 0, 'a', 0, 0, 0, 0, 0},
         "<a"},
        {{0xF1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, ""},
        {{0xA5, 0x10, 0, 2, 0, 'h', 'i'}, "hi"},
        {{0x24, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0}, "refused"},
    };
    for (const auto& c : kCases) {
        std::vector<uint8_t> request{0xFF, 0xFF, 10, 0, 0, 0, 0, 0};  // sp_executesql; a parameter, no name
        request.insert(request.end(), c.typed.begin(), c.typed.end());
        const std::optional<RpcRequest> r = ParseRpc(request, 0);
        if (std::string(c.expected) == "refused") {
            EXPECT_FALSE(r.has_value()) << int{c.typed[0]};
            continue;
        }
        ASSERT_TRUE(r.has_value()) << int{c.typed[0]} << " " << c.expected;
        ASSERT_EQ(r->parameters.size(), 1u);
        EXPECT_EQ(ValueAsText(r->parameters[0].value), c.expected) << int{c.typed[0]};
    }
}

}  // namespace
}  // namespace standin
