// Builds the token stream of a server answer and cuts it into TDS packets.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "standin/engine/values.h"
#include "standin/wire/tds_version.h"

namespace standin {

enum PacketType : uint8_t {
    kSqlBatch = 0x01,
    kRpc = 0x03,
    kTabularResult = 0x04,
    kAttention = 0x06,
    kTransactionManager = 0x0E,
    kLogin7 = 0x10,
    kPrelogin = 0x12,
};

enum DoneStatus : uint16_t {
    kDoneFinal = 0x00,
    kDoneMore = 0x01,
    kDoneError = 0x02,
    kDoneCount = 0x10,
    kDoneAttn = 0x20,
    kDoneServerError = 0x100,  // a severe error: the results, if any, are to be discarded
};

class TokenWriter {
public:
    explicit TokenWriter(uint32_t tdsVersion) : version_(tdsVersion) {}

    void envChange(uint8_t type, const std::string& newValue, const std::string& oldValue);
    void collationChange();
    // The acknowledgement of a reset of the connection (ENVCHANGE 18).
    void resetAcknowledged();
    // A transaction begun (8), committed (9) or rolled back (10): the new and
    // the old descriptor, 0 for none. Sent from TDS 7.2 on only.
    void transactionChange(uint8_t type, uint64_t newDescriptor, uint64_t oldDescriptor);
    void message(const Message& m, const std::string& serverName);
    void loginAck(uint32_t tdsVersion);
    void done(uint16_t status, uint16_t command, uint64_t count, uint8_t token = 0xFD);
    void returnStatus(int32_t status);
    void returnValueInt(uint16_t ordinal, const std::string& name, int32_t value);
    // An OUTPUT parameter's value, in its type.
    void returnValue(uint16_t ordinal, const std::string& name, const Column& type, const Value& value);
    void resultSet(const ResultSet& rs);
    // A result set written as its rows come: its COLMETADATA, then each ROW
    // in the columns last given.
    void columns(const std::vector<Column>& columns);
    void row(const std::vector<Value>& values);

    const std::vector<uint8_t>& bytes() const { return out_; }
    void clear() { out_.clear(); }

    // An answer that streams: `flush` takes the bytes so far (all of them,
    // or only whole packets of `packetPayload` bytes) and sends them ahead of
    // the rest; it is asked to when that much has gathered between rows, and
    // by flushNow().
    using Flush = std::function<void(std::vector<uint8_t>& bytes, bool all)>;
    void setFlush(size_t packetPayload, Flush flush) {
        packetPayload_ = packetPayload;
        flush_ = std::move(flush);
    }
    void flushNow() {
        if (flush_ && !out_.empty()) flush_(out_, true);
    }
    // A point between rows: the whole packets gathered so far go, and the
    // answer's receiver may look for a cancel (and end the batch there).
    void between() {
        if (flush_) flush_(out_, false);
    }
    bool packetFull() const { return flush_ && out_.size() >= packetPayload_; }

private:
    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void u64(uint64_t v);
    void bVarChar(const std::string& text);   // length in one byte, UTF-16
    void usVarChar(const std::string& text);  // length in two bytes, UTF-16
    void utf16(const std::string& text);
    void columnInfo(const Column& c);
    void described(const Column& c);  // user type, flags, type info
    void columnValue(const Column& c, const Value& v);
    void plp(const std::string& bytes);
    void textPointer(const std::string& bytes);  // TEXT, NTEXT, IMAGE: below TDS 7.2
    bool wide() const { return version_ >= kTds72; }
    bool collated() const { return version_ >= kTds71; }  // 7.0 has no collations
    bool dated() const { return version_ >= kTds73A; }    // date and datetime2 from 7.3

    uint32_t version_;
    std::vector<uint8_t> out_;
    size_t packetPayload_ = 0;
    Flush flush_;
    std::vector<Column> rowColumns_;  // as sent, of the result set being written
};

// SQL_Latin1_General_CP1_CI_AS, the server's default collation.
extern const uint8_t kCollation[5];

// Cuts a message into packets of at most packetSize bytes.
std::vector<uint8_t> Packetize(uint8_t type, const std::vector<uint8_t>& payload, size_t packetSize, uint16_t spid);

}  // namespace standin
