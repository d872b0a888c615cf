#include "standin/wire/packet_reader.h"

#include "standin/text.h"

namespace standin {

namespace {

constexpr size_t kHeader = 8;
constexpr size_t kLogin7FixedPart = 94 - 4;

// A UTF-16 field of LOGIN7 given by its offset and length in characters.
std::string Field(const std::vector<uint8_t>& b, size_t header, bool password = false) {
    const size_t offset = Le16(b, header);
    const size_t chars = Le16(b, header + 2);
    if (offset + chars * 2 > b.size()) return "";
    std::vector<uint8_t> bytes(b.begin() + static_cast<long>(offset),
                               b.begin() + static_cast<long>(offset + chars * 2));
    if (password) {
        for (uint8_t& c : bytes) {
            c = static_cast<uint8_t>(c ^ 0xA5);
            c = static_cast<uint8_t>(((c & 0x0F) << 4) | (c >> 4));
        }
    }
    return Utf16leToUtf8(bytes.data(), bytes.size());
}

}  // namespace

void PacketReader::Add(const uint8_t* bytes, size_t count) { pending_.insert(pending_.end(), bytes, bytes + count); }

PacketReader::Result PacketReader::Next(Packet& out) {
    for (;;) {
        if (pending_.size() < kHeader) return Result::NeedMore;
        const size_t length = static_cast<size_t>((pending_[2] << 8) | pending_[3]);
        if (length < kHeader) return Result::Fault;
        if (pending_.size() < length) return Result::NeedMore;
        if (message_.payload.empty()) message_.status = pending_[1];
        message_.type = pending_[0];
        const bool last = (pending_[1] & 0x01) != 0;
        message_.payload.insert(message_.payload.end(), pending_.begin() + kHeader,
                                pending_.begin() + static_cast<long>(length));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(length));
        if (message_.payload.size() > limit_) return Result::Fault;  // a client that never ends its message
        if (last) {
            out = std::move(message_);
            message_ = Packet{};
            return Result::Message;
        }
    }
}

std::vector<uint8_t> PacketReader::TakePending() {
    std::vector<uint8_t> out = std::move(pending_);
    pending_.clear();
    return out;
}

std::optional<uint8_t> PacketReader::NextType() const {
    if (pending_.empty()) return std::nullopt;
    return pending_[0];
}

uint16_t Le16(const std::vector<uint8_t>& bytes, size_t at) {
    return at < bytes.size() && bytes.size() - at >= 2 ? static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)) : 0;
}

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
    return at < bytes.size() && bytes.size() - at >= 4
               ? static_cast<uint32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                       (static_cast<uint32_t>(bytes[at + 3]) << 24))
               : 0;
}

std::optional<Login7> ReadLogin7(const std::vector<uint8_t>& payload) {
    if (payload.size() < kLogin7FixedPart) return std::nullopt;
    Login7 login;
    login.tdsVersion = Le32(payload, 4);
    login.packetSize = Le32(payload, 8);
    login.host = Field(payload, 36);
    login.user = Field(payload, 40);
    login.password = Field(payload, 44, true);
    login.program = Field(payload, 48);
    login.database = Field(payload, 68);
    return login;
}

}  // namespace standin
