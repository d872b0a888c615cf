// What a client sends, read from bytes that may end anywhere: whole TDS
// messages out of the stream of packets, and the fields of a LOGIN7 message.
// Nothing here reads past the end of its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace standin {

// One message: the type of its packets and their payloads joined.
struct Packet {
    uint8_t type = 0;
    std::vector<uint8_t> payload;
    uint8_t status = 0;  // of its first packet: the reset bits are there
};

class PacketReader {
public:
    enum class Result {
        Message,   // a whole message is out
        NeedMore,  // its bytes have not all arrived
        Fault,     // a packet shorter than its header, or a message beyond bounds
    };

    void Add(const uint8_t* bytes, size_t count);
    // The next whole message, once all its packets have arrived.
    Result Next(Packet& out);
    // The type of the packet that comes next, once its first byte is here.
    std::optional<uint8_t> NextType() const;
    // The bytes not yet taken into a message, taken away: TLS records that
    // came before any packet (TDS 8.0).
    std::vector<uint8_t> TakePending();
    // The longest message taken, in bytes of payload: SQL Server's largest
    // batch is 65,536 packets of the size agreed at the login.
    void SetLimit(size_t bytes) { limit_ = bytes; }

private:
    std::vector<uint8_t> pending_;         // bytes not yet taken into a message
    Packet message_;                       // the packets of the message so far
    size_t limit_ = 65536 * size_t{4096};  // before the login: the default packet size's
};

// Little-endian numbers at an offset; 0 where the bytes end first.
uint16_t Le16(const std::vector<uint8_t>& bytes, size_t at);
uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at);

// The LOGIN7 fields the stand-in uses; a field whose place lies outside the
// message is empty.
struct Login7 {
    uint32_t tdsVersion = 0;
    uint32_t packetSize = 0;
    std::string host;
    std::string user;
    std::string password;
    std::string program;
    std::string database;
};

// Nothing when the message is shorter than the fixed part of LOGIN7.
std::optional<Login7> ReadLogin7(const std::vector<uint8_t>& payload);

}  // namespace standin
