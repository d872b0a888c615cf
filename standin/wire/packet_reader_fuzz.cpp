// Any bytes from a client: the packet, PRELOGIN, LOGIN7 and RPC readers stop at the end
// of their input, and what they give back lies within it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "standin/text.h"
#include "standin/wire/packet_reader.h"
#include "standin/wire/prelogin.h"
#include "standin/wire/rpc.h"
#include "standin/wire/tds_writer.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

void ReadMessage(const standin::Packet& message) {
    if (message.type == standin::kLogin7) {
        (void)standin::ReadLogin7(message.payload);
        return;
    }
    if (message.type == standin::kPrelogin) {
        (void)standin::ReadPrelogin(message.payload);
        return;
    }
    // After ALL_HEADERS, as the stand-in reads a request, and without them.
    const size_t headers = std::min<size_t>(standin::Le32(message.payload, 0), message.payload.size());
    if (message.type == standin::kSqlBatch) {
        const std::string text =
            standin::Utf16leToUtf8(message.payload.data() + headers, message.payload.size() - headers);
        Check(text.size() <= (message.payload.size() - headers) * 2);
        return;
    }
    for (size_t offset : {headers, size_t{0}}) {
        if (const auto request = standin::ParseRpc(message.payload, offset)) {
            // Every parameter takes at least a name length, flags and a type.
            Check(request->parameters.size() * 3 <= message.payload.size());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte cuts the rest in two, as two reads of the socket would.
    const size_t cut = size == 0 ? 0 : 1 + data[0] % size;
    standin::PacketReader reader;
    size_t payloads = 0;
    for (const auto& [from, to] : {std::pair<size_t, size_t>{std::min<size_t>(1, size), cut}, {cut, size}}) {
        reader.Add(data + from, to - from);
        standin::Packet message;
        standin::PacketReader::Result result;
        while ((result = reader.Next(message)) == standin::PacketReader::Result::Message) {
            payloads += message.payload.size();
            Check(payloads <= size);
            ReadMessage(message);
        }
        if (result == standin::PacketReader::Result::Fault) break;
    }
    // The bytes themselves as a request, as a short packet brings them.
    ReadMessage(standin::Packet{standin::kRpc, std::vector<uint8_t>(data, data + size)});
    return 0;
}
