#include "standin/wire/packet_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/wire/rpc.h"
#include "standin/wire/tds_writer.h"

namespace standin {
namespace {

std::vector<uint8_t> Header(uint8_t type, bool last, size_t length) {
    return {type,
            static_cast<uint8_t>(last ? 1 : 0),
            static_cast<uint8_t>(length >> 8),
            static_cast<uint8_t>(length),
            0,
            0,
            1,
            0};
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

void AppendWide(std::vector<uint8_t>& to, const std::string& ascii) {
    for (char c : ascii) Append(to, {static_cast<uint8_t>(c), 0});
}

void Append16(std::vector<uint8_t>& to, size_t n) {
    Append(to, {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)});
}

// sp_executesql N'SELECT @P1', N'@P1 int', @P1 = 7, without ALL_HEADERS;
// `claimed` overrides the byte length of the statement text.
std::vector<uint8_t> ExecuteSql(int claimed = -1) {
    std::vector<uint8_t> b;
    Append16(b, 0xFFFF);
    Append16(b, kSpExecuteSql);
    Append16(b, 0);
    for (const std::string text : {"SELECT @P1", "@P1 int"}) {
        Append(b, {0, 0, 0xE7});
        Append16(b, 8000);
        Append(b, {0x09, 0x04, 0xD0, 0x00, 0x34});
        Append16(b, claimed >= 0 && text[0] == 'S' ? static_cast<size_t>(claimed) : text.size() * 2);
        AppendWide(b, text);
    }
    Append(b, {3});
    AppendWide(b, "@P1");
    Append(b, {0, 0x26, 4, 4, 7, 0, 0, 0});
    return b;
}

TEST(ParseRpcTest, ReadsProcedureAndParameters) {
    const std::optional<RpcRequest> request = ParseRpc(ExecuteSql(), 0);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->procId, kSpExecuteSql);
    ASSERT_EQ(request->parameters.size(), 3u);
    EXPECT_EQ(request->parameters[0].value.text, "SELECT @P1");
    EXPECT_EQ(request->parameters[1].value.text, "@P1 int");
    EXPECT_EQ(request->parameters[2].name, "@P1");
    EXPECT_EQ(request->parameters[2].value.number, 7);
}

// A length that claims more than the packet holds: nothing is read past it.
TEST(ParseRpcTest, LengthBeyondThePacketIsMalformed) {
    for (int claimed : {22, 200, 0xFFFE}) EXPECT_FALSE(ParseRpc(ExecuteSql(claimed), 0)) << claimed;
    EXPECT_FALSE(ParseRpc(ExecuteSql(), 1000));
}

TEST(ParseRpcTest, WholeNumberLongerThanEightBytesIsMalformed) {
    std::vector<uint8_t> request = ExecuteSql();
    request.resize(request.size() - 6);  // the parameter's length and value
    Append(request, {9, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_FALSE(ParseRpc(request, 0));
}

TEST(ParseRpcTest, EveryCutRequestIsMalformedOrShorter) {
    const std::vector<uint8_t> whole = ExecuteSql();
    for (size_t size = 0; size < whole.size(); ++size) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
        const std::optional<RpcRequest> request = ParseRpc(cut, 0);
        if (request) {
            EXPECT_LT(request->parameters.size(), 3u) << size;
        }
    }
}

TEST(PacketReaderTest, JoinsTheMessagesPacketsArrivingByteByByte) {
    std::vector<uint8_t> stream = Header(kSqlBatch, false, 8 + 3);
    Append(stream, {'a', 'b', 'c'});
    Append(stream, Header(kSqlBatch, true, 8 + 2));
    Append(stream, {'d', 'e'});
    Append(stream, Header(kAttention, true, 8));
    PacketReader reader;
    std::vector<Packet> messages;
    for (uint8_t byte : stream) {
        reader.Add(&byte, 1);
        Packet message;
        while (reader.Next(message) == PacketReader::Result::Message) messages.push_back(message);
    }
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].type, kSqlBatch);
    EXPECT_EQ(messages[0].payload, (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e'}));
    EXPECT_EQ(messages[1].type, kAttention);
    EXPECT_TRUE(messages[1].payload.empty());
}

TEST(PacketReaderTest, PacketShorterThanItsHeaderIsAFault) {
    PacketReader reader;
    const std::vector<uint8_t> stream = Header(kSqlBatch, true, 7);
    reader.Add(stream.data(), stream.size());
    Packet message;
    EXPECT_EQ(reader.Next(message), PacketReader::Result::Fault);
}

// The largest batch: as many bytes as the limit, and not one more.
TEST(PacketReaderTest, MessageBeyondItsLimitIsAFault) {
    for (const size_t packets : {4u, 5u}) {
        SCOPED_TRACE(packets);
        PacketReader reader;
        reader.SetLimit(size_t{4} * 100);
        for (size_t i = 0; i < packets; ++i) {
            std::vector<uint8_t> packet = Header(kSqlBatch, i + 1 == packets, 8 + 100);
            packet.resize(8 + 100, 'x');
            reader.Add(packet.data(), packet.size());
        }
        Packet message;
        PacketReader::Result r = PacketReader::Result::NeedMore;
        for (size_t i = 0; i < packets && r == PacketReader::Result::NeedMore; ++i) r = reader.Next(message);
        EXPECT_EQ(r, packets == 4 ? PacketReader::Result::Message : PacketReader::Result::Fault);
    }
}

TEST(ReadLogin7Test, FieldsOutsideTheMessageAreEmpty) {
    std::vector<uint8_t> login(90, 0);
    login[40] = 90;  // the user name at offset 90, 2 characters long
    login[42] = 2;
    AppendWide(login, "sa");
    login[68] = 0xF0;  // the database beyond the end
    login[70] = 4;
    const std::optional<Login7> fields = ReadLogin7(login);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->user, "sa");
    EXPECT_EQ(fields->database, "");
    EXPECT_FALSE(ReadLogin7(std::vector<uint8_t>(89, 0)));
}

}  // namespace
}  // namespace standin
