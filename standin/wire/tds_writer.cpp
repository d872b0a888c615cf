#include "standin/wire/tds_writer.h"

#include <algorithm>

#include "standin/text.h"

namespace standin {

namespace {

// SQL_Latin1_General_CP1_CI_AS, the server's default collation.
const uint8_t kCollation[5] = {0x09, 0x04, 0xD0, 0x00, 0x34};

uint8_t TypeByte(SqlType t) {
    switch (t) {
        case SqlType::Int:
        case SqlType::SmallInt:
        case SqlType::TinyInt: return 0x26;  // INTN
        case SqlType::VarChar: return 0xA7;
        case SqlType::NVarChar: return 0xE7;
        case SqlType::NChar: return 0xEF;
        case SqlType::Char: return 0xAF;
        case SqlType::DateTime: return 0x6F;  // DATETIMN
        case SqlType::VarBinary: return 0xA5;
    }
    return 0xE7;
}

uint8_t IntWidth(SqlType t) { return t == SqlType::TinyInt ? 1 : t == SqlType::SmallInt ? 2 : 4; }

}  // namespace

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

void TokenWriter::resultSet(const ResultSet& rs) {
    u8(0x81);
    u16(static_cast<uint16_t>(rs.columns.size()));
    for (const Column& c : rs.columns) {
        if (wide()) {
            u32(0);
        } else {
            u16(0);
        }
        u16(0x0001);  // nullable
        u8(TypeByte(c.type));
        switch (c.type) {
            case SqlType::Int:
            case SqlType::SmallInt:
            case SqlType::TinyInt: u8(IntWidth(c.type)); break;
            case SqlType::DateTime: u8(8); break;
            case SqlType::NVarChar:
            case SqlType::NChar:
                u16(static_cast<uint16_t>(c.length * 2));
                if (collated()) out_.insert(out_.end(), kCollation, kCollation + 5);
                break;
            case SqlType::VarChar:
            case SqlType::Char:
                u16(static_cast<uint16_t>(c.length));
                if (collated()) out_.insert(out_.end(), kCollation, kCollation + 5);
                break;
            case SqlType::VarBinary: u16(static_cast<uint16_t>(c.length)); break;
        }
        bVarChar(c.name);
    }
    for (const auto& row : rs.rows) {
        u8(0xD1);
        for (size_t i = 0; i < rs.columns.size(); ++i) {
            columnValue(rs.columns[i], i < row.size() ? row[i] : NullValue());
        }
    }
}

void TokenWriter::columnValue(const Column& c, const Value& v) {
    switch (c.type) {
        case SqlType::Int:
        case SqlType::SmallInt:
        case SqlType::TinyInt: {
            if (v.null) {
                u8(0);
                return;
            }
            const uint8_t w = IntWidth(c.type);
            u8(w);
            for (uint8_t k = 0; k < w; ++k) u8(static_cast<uint8_t>(static_cast<uint64_t>(v.number) >> (8 * k)));
            return;
        }
        case SqlType::DateTime: {
            if (v.null) {
                u8(0);
                return;
            }
            // number: seconds since 1900-01-01
            u8(8);
            u32(static_cast<uint32_t>(v.number / 86400));
            u32(static_cast<uint32_t>((v.number % 86400) * 300));
            return;
        }
        case SqlType::NVarChar:
        case SqlType::NChar: {
            if (v.null) {
                u16(0xFFFF);
                return;
            }
            std::u16string w = Utf8ToUtf16(v.text);
            if (w.size() > static_cast<size_t>(c.length)) w.resize(static_cast<size_t>(c.length));
            if (c.type == SqlType::NChar) w.resize(static_cast<size_t>(c.length), u' ');
            u16(static_cast<uint16_t>(w.size() * 2));
            for (char16_t ch : w) u16(static_cast<uint16_t>(ch));
            return;
        }
        case SqlType::VarChar:
        case SqlType::Char: {
            if (v.null) {
                u16(0xFFFF);
                return;
            }
            std::string b = Utf8ToCp1252(v.text);
            if (b.size() > static_cast<size_t>(c.length)) b.resize(static_cast<size_t>(c.length));
            if (c.type == SqlType::Char) b.resize(static_cast<size_t>(c.length), ' ');
            u16(static_cast<uint16_t>(b.size()));
            for (char ch : b) u8(static_cast<uint8_t>(ch));
            return;
        }
        case SqlType::VarBinary: {
            if (v.null) {
                u16(0xFFFF);
                return;
            }
            u16(static_cast<uint16_t>(v.text.size()));
            for (char ch : v.text) u8(static_cast<uint8_t>(ch));
            return;
        }
    }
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
