#include "standin/wire/tds_writer.h"

#include <algorithm>

#include "standin/text.h"

namespace standin {

void TokenWriter::u16(uint16_t v) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
}
void TokenWriter::u32(uint32_t v) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
}
void TokenWriter::u64(uint64_t v) {
    u32(static_cast<uint32_t>(v));
    u32(static_cast<uint32_t>(v >> 32));
}
void TokenWriter::utf16(const std::string& text) {
    for (char16_t c : Utf8ToUtf16(text)) u16(static_cast<uint16_t>(c));
}
void TokenWriter::bVarChar(const std::string& text) {
    const std::u16string w = Utf8ToUtf16(text);
    const size_t len = std::min<size_t>(w.size(), 255);
    u8(static_cast<uint8_t>(len));
    for (size_t i = 0; i < len; ++i) u16(static_cast<uint16_t>(w[i]));
}
void TokenWriter::usVarChar(const std::string& text) {
    const std::u16string w = Utf8ToUtf16(text);
    const size_t len = std::min<size_t>(w.size(), 65535);
    u16(static_cast<uint16_t>(len));
    for (size_t i = 0; i < len; ++i) u16(static_cast<uint16_t>(w[i]));
}

void TokenWriter::envChange(uint8_t type, const std::string& newValue, const std::string& oldValue) {
    const size_t length = 1 + 1 + 2 * Utf16Length(newValue) + 1 + 2 * Utf16Length(oldValue);
    u8(0xE3);
    u16(static_cast<uint16_t>(length));
    u8(type);
    bVarChar(newValue);
    bVarChar(oldValue);
}

void TokenWriter::collationChange() {
    u8(0xE3);
    u16(1 + 1 + 5 + 1);
    u8(7);
    u8(5);
    for (uint8_t b : kCollation) u8(b);
    u8(0);
}

void TokenWriter::resetAcknowledged() {
    u8(0xE3);
    u16(3);
    u8(18);
    u8(0);  // no new value
    u8(0);  // no old one
}

void TokenWriter::transactionChange(uint8_t type, uint64_t newDescriptor, uint64_t oldDescriptor) {
    if (!wide()) return;
    const auto width = [](uint64_t d) { return d == 0 ? 0 : 8; };
    u8(0xE3);
    u16(static_cast<uint16_t>(1 + 1 + width(newDescriptor) + 1 + width(oldDescriptor)));
    u8(type);
    for (const uint64_t d : {newDescriptor, oldDescriptor}) {
        u8(static_cast<uint8_t>(width(d)));
        if (d != 0) u64(d);
    }
}

void TokenWriter::message(const Message& m, const std::string& serverName) {
    const size_t length = 4 + 1 + 1 + 2 + 2 * Utf16Length(m.text) + 1 + 2 * Utf16Length(serverName) + 1 +
                          2 * Utf16Length(m.procedure) + (wide() ? 4 : 2);
    u8(m.severity > 10 ? 0xAA : 0xAB);
    u16(static_cast<uint16_t>(length));
    u32(static_cast<uint32_t>(m.number));
    u8(static_cast<uint8_t>(m.state));
    u8(static_cast<uint8_t>(m.severity));
    usVarChar(m.text);
    bVarChar(serverName);
    bVarChar(m.procedure);
    if (wide()) {
        u32(static_cast<uint32_t>(m.line));
    } else {
        u16(static_cast<uint16_t>(m.line));
    }
}

void TokenWriter::loginAck(uint32_t tdsVersion) {
    const std::string program = "Microsoft SQL Server";
    u8(0xAD);
    u16(static_cast<uint16_t>(1 + 4 + 1 + 2 * program.size() + 4));
    u8(1);  // SQL interface
    // the version goes big-endian here
    u8(static_cast<uint8_t>(tdsVersion >> 24));
    u8(static_cast<uint8_t>(tdsVersion >> 16));
    u8(static_cast<uint8_t>(tdsVersion >> 8));
    u8(static_cast<uint8_t>(tdsVersion));
    bVarChar(program);
    u8(15);  // 15.0.2000
    u8(0);
    u8(0x07);
    u8(0xD0);
}

void TokenWriter::done(uint16_t status, uint16_t command, uint64_t count, uint8_t token) {
    u8(token);
    u16(status);
    u16(command);
    if (wide()) {
        u64(count);
    } else {
        u32(static_cast<uint32_t>(count));
    }
}

void TokenWriter::returnStatus(int32_t status) {
    u8(0x79);
    u32(static_cast<uint32_t>(status));
}

void TokenWriter::returnValueInt(uint16_t ordinal, const std::string& name, int32_t value) {
    u8(0xAC);
    u16(ordinal);
    bVarChar(name);
    u8(0x01);  // output parameter
    if (wide()) {
        u32(0);
    } else {
        u16(0);
    }
    u16(0x0001);
    u8(0x26);
    u8(4);
    u8(4);
    u32(static_cast<uint32_t>(value));
}

std::vector<uint8_t> Packetize(uint8_t type, const std::vector<uint8_t>& payload, size_t packetSize, uint16_t spid) {
    const size_t room = std::max<size_t>(packetSize, 512) - 8;
    std::vector<uint8_t> out;
    out.reserve(payload.size() + 8 * (payload.size() / room + 1));
    size_t offset = 0;
    uint8_t id = 1;
    do {
        const size_t chunk = std::min(room, payload.size() - offset);
        const bool last = offset + chunk == payload.size();
        const size_t length = chunk + 8;
        out.push_back(type);
        out.push_back(last ? 0x01 : 0x00);
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.push_back(static_cast<uint8_t>(length));
        out.push_back(static_cast<uint8_t>(spid >> 8));
        out.push_back(static_cast<uint8_t>(spid));
        out.push_back(id++);
        out.push_back(0);
        out.insert(out.end(), payload.begin() + static_cast<long>(offset),
                   payload.begin() + static_cast<long>(offset + chunk));
        offset += chunk;
    } while (offset < payload.size());
    return out;
}

}  // namespace standin
