// The result set's tokens: each column's type as SQL Server describes it,
// each value in that type's form. A client of an older TDS gets a type it
// knows: date, datetime2, time and datetimeoffset as nvarchar below 7.3,
// the (max) types as text, ntext and image and xml as ntext below 7.2.
#include <cstring>

#include "standin/engine/calendar.h"
#include "standin/engine/decimal.h"
#include "standin/text.h"
#include "standin/wire/tds_writer.h"

namespace standin {

const uint8_t kCollation[5] = {0x09, 0x04, 0xD0, 0x00, 0x34};

namespace {

enum TypeByte : uint8_t {
    kImage = 0x22,
    kText = 0x23,
    kGuid = 0x24,
    kIntN = 0x26,
    kDate = 0x28,
    kTime = 0x29,
    kDateTime2 = 0x2A,
    kDateTimeOffset = 0x2B,
    kNText = 0x63,
    kBitN = 0x68,
    kDecimalN = 0x6A,
    kFloatN = 0x6D,
    kMoneyN = 0x6E,
    kDateTimeN = 0x6F,
    kBigVarBinary = 0xA5,
    kBigVarChar = 0xA7,
    kBigBinary = 0xAD,
    kBigChar = 0xAF,
    kNVarChar = 0xE7,
    kNChar = 0xEF,
    kXml = 0xF1,
};

bool IsText(SqlType t) {
    return t == SqlType::VarChar || t == SqlType::NVarChar || t == SqlType::Char || t == SqlType::NChar;
}
bool IsWideText(SqlType t) { return t == SqlType::NVarChar || t == SqlType::NChar; }

int DecimalBytes(int precision) { return precision <= 9 ? 4 : precision <= 19 ? 8 : precision <= 28 ? 12 : 16; }
int TimeBytes(int scale) { return scale <= 2 ? 3 : scale <= 4 ? 4 : 5; }

// The column as it goes to a client of this version.
Column WireColumn(const Column& c, uint32_t version) {
    Column text = c;
    text.type = SqlType::NVarChar;
    if (c.type == SqlType::Xml && version < kTds72) {
        text.length = kMaxLength;
        return text;
    }
    const bool newer = c.type == SqlType::Date || c.type == SqlType::DateTime2 || c.type == SqlType::Time ||
                       c.type == SqlType::DateTimeOffset;
    if (version >= kTds73A || !newer) return c;
    // as long as the longest text of the type: "2024-01-02 03:04:05.1234567 +01:00"
    const int fraction = c.scale > 0 ? c.scale + 1 : 0;
    text.length = c.type == SqlType::Date             ? 10
                  : c.type == SqlType::Time           ? 8 + fraction
                  : c.type == SqlType::DateTimeOffset ? 26 + fraction
                                                      : 19 + fraction;
    return text;
}

// A time of day in units of its scale, in the bytes the scale gives it.
void TimeOfDay(std::vector<uint8_t>& out, int64_t ticks, int scale) {
    int64_t unit = 1;
    for (int k = scale; k < 7; ++k) unit *= 10;
    const int64_t time = ticks / unit;
    for (int k = 0; k < TimeBytes(scale); ++k) out.push_back(static_cast<uint8_t>(time >> (8 * k)));
}

}  // namespace

void TokenWriter::columnInfo(const Column& c) {
    const bool plpKind = c.length == kMaxLength;
    const bool textKind = plpKind && !wide();  // text, ntext or image
    switch (c.type) {
        case SqlType::Bit:
            u8(kBitN);
            u8(1);
            return;
        case SqlType::TinyInt:
        case SqlType::SmallInt:
        case SqlType::Int:
        case SqlType::BigInt:
            u8(kIntN);
            u8(c.type == SqlType::TinyInt ? 1 : c.type == SqlType::SmallInt ? 2 : c.type == SqlType::Int ? 4 : 8);
            return;
        case SqlType::Decimal:
            u8(kDecimalN);
            u8(static_cast<uint8_t>(1 + DecimalBytes(c.precision)));
            u8(static_cast<uint8_t>(c.precision));
            u8(static_cast<uint8_t>(c.scale));
            return;
        case SqlType::Real:
        case SqlType::Float:
            u8(kFloatN);
            u8(c.type == SqlType::Real ? 4 : 8);
            return;
        case SqlType::DateTime:
            u8(kDateTimeN);
            u8(8);
            return;
        case SqlType::Money:
        case SqlType::SmallMoney:
            u8(kMoneyN);
            u8(c.type == SqlType::Money ? 8 : 4);
            return;
        case SqlType::Date: u8(kDate); return;
        case SqlType::DateTime2:
        case SqlType::Time:
        case SqlType::DateTimeOffset:
            u8(c.type == SqlType::Time ? kTime : c.type == SqlType::DateTimeOffset ? kDateTimeOffset : kDateTime2);
            u8(static_cast<uint8_t>(c.scale));
            return;
        case SqlType::Xml:
            u8(kXml);
            u8(0);  // no schema
            return;
        case SqlType::UniqueIdentifier:
            u8(kGuid);
            u8(16);
            return;
        case SqlType::VarBinary:
        case SqlType::Binary:
            if (textKind) {
                u8(kImage);
                u32(0x7FFFFFFF);
                u16(0);  // no table name
                return;
            }
            u8(c.type == SqlType::Binary ? kBigBinary : kBigVarBinary);
            u16(plpKind ? 0xFFFF : static_cast<uint16_t>(c.length));
            return;
        case SqlType::VarChar:
        case SqlType::NVarChar:
        case SqlType::NChar:
        case SqlType::Char: {
            const bool wideText = IsWideText(c.type);
            if (textKind) {
                u8(wideText ? kNText : kText);
                u32(wideText ? 0x7FFFFFFE : 0x7FFFFFFF);
            } else {
                u8(c.type == SqlType::VarChar ? kBigVarChar
                   : c.type == SqlType::Char  ? kBigChar
                   : c.type == SqlType::NChar ? kNChar
                                              : kNVarChar);
                u16(plpKind ? 0xFFFF : static_cast<uint16_t>(c.length * (wideText ? 2 : 1)));
            }
            if (collated()) out_.insert(out_.end(), kCollation, kCollation + 5);
            if (textKind) u16(0);  // no table name
            return;
        }
    }
}

void TokenWriter::described(const Column& c) {
    if (wide()) {
        u32(0);  // no user type
    } else {
        u16(0);
    }
    u16(0x0001);  // nullable
    columnInfo(c);
}

void TokenWriter::resultSet(const ResultSet& rs) {
    columns(rs.columns);
    for (const auto& r : rs.rows) {
        row(r);
        if (packetFull()) between();
    }
}

void TokenWriter::columns(const std::vector<Column>& columns) {
    rowColumns_.clear();
    for (const Column& c : columns) rowColumns_.push_back(WireColumn(c, version_));
    u8(0x81);
    u16(static_cast<uint16_t>(rowColumns_.size()));
    for (const Column& c : rowColumns_) {
        described(c);
        bVarChar(c.name);
    }
}

void TokenWriter::row(const std::vector<Value>& values) {
    u8(0xD1);
    for (size_t i = 0; i < rowColumns_.size(); ++i)
        columnValue(rowColumns_[i], i < values.size() ? values[i] : NullValue());
}

void TokenWriter::returnValue(uint16_t ordinal, const std::string& name, const Column& type, const Value& value) {
    const Column c = WireColumn(type, version_);
    u8(0xAC);
    u16(ordinal);
    bVarChar(name);
    u8(0x01);  // an output parameter
    described(c);
    columnValue(c, value);
}

void TokenWriter::plp(const std::string& bytes) {
    u64(bytes.size());
    if (!bytes.empty()) {
        u32(static_cast<uint32_t>(bytes.size()));
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }
    u32(0);  // the terminator
}

void TokenWriter::textPointer(const std::string& bytes) {
    u8(16);
    for (int k = 0; k < 16 + 8; ++k) u8(0);  // a text pointer and a timestamp no client uses
    u32(static_cast<uint32_t>(bytes.size()));
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void TokenWriter::columnValue(const Column& c, const Value& v) {
    const bool plpKind = c.length == kMaxLength || c.type == SqlType::Xml;
    const bool lengthInTwoBytes = (IsText(c.type) || c.type == SqlType::VarBinary || c.type == SqlType::Binary);
    if (v.null) {
        if (plpKind && wide()) {
            u64(~0ULL);
        } else if (lengthInTwoBytes && !plpKind) {
            u16(0xFFFF);
        } else {
            u8(0);  // the one-byte length of the fixed types, a text pointer's
        }
        return;
    }
    switch (c.type) {
        case SqlType::Bit:
            u8(1);
            u8(v.number != 0 ? 1 : 0);
            return;
        case SqlType::TinyInt:
        case SqlType::SmallInt:
        case SqlType::Int:
        case SqlType::BigInt: {
            const uint8_t w = c.type == SqlType::TinyInt    ? 1
                              : c.type == SqlType::SmallInt ? 2
                              : c.type == SqlType::Int      ? 4
                                                            : 8;
            u8(w);
            for (uint8_t k = 0; k < w; ++k) u8(static_cast<uint8_t>(static_cast<uint64_t>(v.number) >> (8 * k)));
            return;
        }
        case SqlType::Decimal: {
            const std::optional<Decimal> d = v.kind == ValueKind::Decimal ? ParseDecimal(v.text) : Decimal{v.number, 0};
            const Decimal fitted = FitDecimal(d.value_or(Decimal{}), kMaxPrecision, c.scale).value_or(Decimal{});
            const int bytes = DecimalBytes(c.precision);
            u8(static_cast<uint8_t>(1 + bytes));
            u8(fitted.unscaled < 0 ? 0 : 1);
            auto m = static_cast<UWide>(fitted.unscaled < 0 ? -fitted.unscaled : fitted.unscaled);
            for (int k = 0; k < bytes; ++k) {
                u8(static_cast<uint8_t>(m));
                m >>= 8;
            }
            return;
        }
        case SqlType::Real: {
            const auto f = static_cast<float>(v.real);
            uint32_t bits = 0;
            std::memcpy(&bits, &f, sizeof bits);
            u8(4);
            u32(bits);
            return;
        }
        case SqlType::Float: {
            uint64_t bits = 0;
            std::memcpy(&bits, &v.real, sizeof bits);
            u8(8);
            u64(bits);
            return;
        }
        case SqlType::DateTime:
            u8(8);
            u32(static_cast<uint32_t>(v.number - kDays1900));
            u32(static_cast<uint32_t>((v.ticks * 300 + kTicksPerSecond / 2) / kTicksPerSecond));
            return;
        case SqlType::Date:
            u8(3);
            for (int k = 0; k < 3; ++k) u8(static_cast<uint8_t>(v.number >> (8 * k)));
            return;
        case SqlType::Money:
        case SqlType::SmallMoney: {
            // in ten-thousandths; a whole number or a decimal where a money column took one (a UNION)
            const std::optional<Decimal> d = v.kind == ValueKind::Money     ? Decimal{v.number, 4}
                                             : v.kind == ValueKind::Decimal ? ParseDecimal(v.text)
                                                                            : Decimal{v.number, 0};
            const auto m =
                static_cast<int64_t>(FitDecimal(d.value_or(Decimal{}), kMaxPrecision, 4).value_or(Decimal{}).unscaled);
            if (c.type == SqlType::SmallMoney) {
                u8(4);
                u32(static_cast<uint32_t>(m));
                return;
            }
            u8(8);  // the high half first
            u32(static_cast<uint32_t>(static_cast<uint64_t>(m) >> 32));
            u32(static_cast<uint32_t>(m));
            return;
        }
        case SqlType::DateTime2:
            u8(static_cast<uint8_t>(TimeBytes(c.scale) + 3));
            TimeOfDay(out_, v.ticks, c.scale);
            for (int k = 0; k < 3; ++k) u8(static_cast<uint8_t>(v.number >> (8 * k)));
            return;
        case SqlType::Time:
            u8(static_cast<uint8_t>(TimeBytes(c.scale)));
            TimeOfDay(out_, v.ticks, c.scale);
            return;
        case SqlType::DateTimeOffset: {  // the date and time in UTC, then the offset
            const int64_t utc = v.number * kTicksPerDay + v.ticks - int64_t{v.offset} * 60 * kTicksPerSecond;
            u8(static_cast<uint8_t>(TimeBytes(c.scale) + 5));
            TimeOfDay(out_, utc % kTicksPerDay, c.scale);
            for (int k = 0; k < 3; ++k) u8(static_cast<uint8_t>((utc / kTicksPerDay) >> (8 * k)));
            u16(static_cast<uint16_t>(v.offset));
            return;
        }
        case SqlType::Xml: {
            std::string bytes;
            for (const char16_t ch : Utf8ToUtf16(ValueAsText(v))) {
                bytes += static_cast<char>(ch & 0xFF);
                bytes += static_cast<char>(ch >> 8);
            }
            plp(bytes);
            return;
        }
        case SqlType::UniqueIdentifier:
            u8(16);
            out_.insert(out_.end(), v.text.begin(), v.text.end());
            return;
        case SqlType::VarBinary:
        case SqlType::Binary:
            if (plpKind) {
                if (wide()) {
                    plp(v.text);
                } else {
                    textPointer(v.text);
                }
                return;
            }
            u16(static_cast<uint16_t>(std::min<size_t>(v.text.size(), static_cast<size_t>(c.length))));
            out_.insert(
                out_.end(), v.text.begin(),
                v.text.begin() + static_cast<long>(std::min<size_t>(v.text.size(), static_cast<size_t>(c.length))));
            return;
        case SqlType::NVarChar:
        case SqlType::NChar:
        case SqlType::VarChar:
        case SqlType::Char: {
            const bool wideText = IsWideText(c.type);
            const std::string text = ValueAsText(v);
            std::string bytes;
            if (wideText) {
                std::u16string w = Utf8ToUtf16(text);
                if (!plpKind && w.size() > static_cast<size_t>(c.length)) w.resize(static_cast<size_t>(c.length));
                if (c.type == SqlType::NChar && !plpKind) w.resize(static_cast<size_t>(c.length), u' ');
                for (const char16_t ch : w) {
                    bytes += static_cast<char>(ch & 0xFF);
                    bytes += static_cast<char>(ch >> 8);
                }
            } else {
                bytes = Utf8ToCp1252(text);
                if (!plpKind && bytes.size() > static_cast<size_t>(c.length))
                    bytes.resize(static_cast<size_t>(c.length));
                if (c.type == SqlType::Char && !plpKind) bytes.resize(static_cast<size_t>(c.length), ' ');
            }
            if (plpKind) {
                if (wide()) {
                    plp(bytes);
                } else {
                    textPointer(bytes);
                }
                return;
            }
            u16(static_cast<uint16_t>(bytes.size()));
            out_.insert(out_.end(), bytes.begin(), bytes.end());
            return;
        }
    }
}

}  // namespace standin
