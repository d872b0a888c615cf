#include "standin/wire/rpc.h"

#include <cstring>

#include "standin/engine/calendar.h"
#include "standin/engine/decimal.h"
#include "standin/text.h"

namespace standin {

namespace {

class Reader {
public:
    Reader(const std::vector<uint8_t>& b, size_t at) : b_(b), at_(at) {}
    bool has(size_t n) const { return at_ <= b_.size() && n <= b_.size() - at_; }
    bool atEnd() const { return at_ >= b_.size(); }
    uint8_t u8() { return has(1) ? b_[at_++] : fail(); }
    uint16_t u16() {
        const uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
    uint32_t u32() {
        const uint32_t lo = u16();
        return lo | (static_cast<uint32_t>(u16()) << 16);
    }
    uint64_t u64() {
        const uint64_t lo = u32();
        return lo | (static_cast<uint64_t>(u32()) << 32);
    }
    // Nothing, and the reader failed, when fewer than n bytes are left.
    std::string bytes(size_t n) {
        if (!has(n)) {
            fail();
            return {};
        }
        std::string s(b_.begin() + static_cast<long>(at_), b_.begin() + static_cast<long>(at_ + n));
        at_ += n;
        return s;
    }
    std::string utf16(size_t chars) {
        const std::string raw = bytes(chars * 2);
        return Utf16leToUtf8(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
    }
    void skip(size_t n) { bytes(n); }
    bool ok() const { return ok_; }

private:
    uint8_t fail() {
        ok_ = false;
        at_ = b_.size();
        return 0;
    }
    const std::vector<uint8_t>& b_;
    size_t at_;
    bool ok_ = true;
};

int64_t SignedLe(const std::string& raw) {
    uint64_t v = 0;
    for (size_t i = 0; i < raw.size(); ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(raw[i])) << (8 * i);
    if (!raw.empty() && raw.size() < 8 && (static_cast<unsigned char>(raw.back()) & 0x80) != 0)
        v |= ~0ULL << (8 * raw.size());
    return static_cast<int64_t>(v);
}

// A value in chunks (PLP); nothing for NULL.
std::optional<std::string> ReadPlp(Reader& r) {
    const uint64_t total = r.u64();
    if (total == ~0ULL) return std::nullopt;
    std::string raw;
    while (true) {
        const uint32_t chunk = r.u32();
        if (chunk == 0 || !r.ok()) break;
        raw += r.bytes(chunk);
    }
    return raw;
}

// The lengths of a type of several widths: its own and its value's, which
// must agree. False, and the value NULL, when none follows; a length that
// disagrees is given as 0xFF, which no such type has.
bool FixedLength(Reader& r, Value& out, uint8_t& len) {
    const uint8_t max = r.u8();
    len = r.u8();
    if (len == 0) {
        out = NullValue();
        return false;
    }
    if (len != max) len = 0xFF;
    return true;
}

template <typename Real>
Real FloatOf(const std::string& raw) {
    Real v{};
    std::memcpy(&v, raw.data(), sizeof v);
    return v;
}

// Money of 8 bytes (the high half first) or 4 (smallmoney).
Value MoneyOf(Reader& r, uint8_t len) {
    if (len == 4) return MoneyValue(static_cast<int32_t>(r.u32()));
    const uint64_t high = r.u32();
    return MoneyValue(static_cast<int64_t>((high << 32) | r.u32()));
}

// XML: whether a schema collection is named (and its three names), then the
// text in UTF-16 in chunks (PLP).
bool ReadXml(Reader& r, Value& out) {
    if (r.u8() != 0) {
        r.skip(size_t{r.u8()} * 2);   // database
        r.skip(size_t{r.u8()} * 2);   // owning schema
        r.skip(size_t{r.u16()} * 2);  // collection
    }
    const std::optional<std::string> raw = ReadPlp(r);
    if (!raw) {
        out = NullValue();
        return r.ok();
    }
    out = TextValue(Utf16leToUtf8(reinterpret_cast<const uint8_t*>(raw->data()), raw->size()));
    out.national = true;
    return r.ok();
}

// A time of day of `len - extra` bytes in units of its scale; false beyond a day.
bool TimeOf(Reader& r, uint8_t scale, size_t bytes, int64_t& ticks) {
    int64_t unit = 1;
    for (int k = scale; k < 7; ++k) unit *= 10;
    ticks = SignedLe(r.bytes(bytes) + std::string(1, '\0')) * unit;
    return ticks < kTicksPerDay;
}

// Reads one typed value; false for a type not read here or a value that
// does not fit its type.
bool ReadValue(Reader& r, Value& out) {
    const uint8_t type = r.u8();
    switch (type) {
        case 0x3C: out = MoneyOf(r, 8); return true;  // MONEY
        case 0x7A: out = MoneyOf(r, 4); return true;  // MONEY4
        case 0x6E: {                                  // MONEYN
            uint8_t len = 0;
            if (!FixedLength(r, out, len)) return true;
            if (len != 4 && len != 8) return false;
            out = MoneyOf(r, len);
            return true;
        }
        case 0x29: {  // TIMEN
            const uint8_t scale = r.u8();
            const uint8_t len = r.u8();
            if (len == 0) {
                out = NullValue();
                return true;
            }
            if (scale > 7 || len != (scale <= 2 ? 3 : scale <= 4 ? 4 : 5)) return false;
            int64_t ticks = 0;
            if (!TimeOf(r, scale, len, ticks)) return false;
            out = DateTimeValue(ValueKind::Time, 0, ticks, scale);
            return true;
        }
        case 0xF1: return ReadXml(r, out);
        case 0x30: out = IntValue(r.u8()); return true;                // INT1
        case 0x34: out = IntValue(SignedLe(r.bytes(2))); return true;  // INT2
        case 0x38: out = IntValue(SignedLe(r.bytes(4))); return true;  // INT4
        case 0x7F: out = IntValue(SignedLe(r.bytes(8))); return true;  // INT8
        case 0x32: out = IntValue(r.u8()); return true;                // BIT
        case 0x26:                                                     // INTN
        case 0x68: {                                                   // BITN
            r.u8();
            const uint8_t len = r.u8();
            if (len > 8) return false;  // no whole number is longer
            if (len == 1) {             // tinyint and bit are unsigned
                out = IntValue(r.u8());
                return true;
            }
            out = len == 0 ? NullValue() : IntValue(SignedLe(r.bytes(len)));
            return true;
        }
        case 0x6D: {  // FLTN
            uint8_t len = 0;
            if (!FixedLength(r, out, len)) return true;
            if (len != 4 && len != 8) return false;
            const std::string raw = r.bytes(len);
            if (raw.size() != len) return false;
            out = FloatValue(len == 4 ? double{FloatOf<float>(raw)} : FloatOf<double>(raw));
            return true;
        }
        case 0x6A:    // DECIMALN
        case 0x6C: {  // NUMERICN
            r.u8();
            const uint8_t precision = r.u8();
            const uint8_t scale = r.u8();
            const uint8_t len = r.u8();
            if (len == 0) {
                out = NullValue();
                return true;
            }
            if (precision < 1 || precision > kMaxPrecision || scale > precision || len < 2 || len > 17) return false;
            const uint8_t sign = r.u8();
            const std::string raw = r.bytes(len - 1u);
            UWide m = 0;
            for (size_t i = raw.size(); i-- > 0;) m = (m << 8) | static_cast<unsigned char>(raw[i]);
            if (m >= static_cast<UWide>(Pow10(precision))) return false;
            const auto unscaled = static_cast<Wide>(m);
            out = DecimalValue(DecimalText(Decimal{sign == 0 ? -unscaled : unscaled, scale}));
            return true;
        }
        case 0x6F: {  // DATETIMN
            uint8_t len = 0;
            if (!FixedLength(r, out, len)) return true;
            if (len != 4 && len != 8) return false;
            int64_t days = 0;
            int64_t ticks = 0;
            if (len == 4) {  // smalldatetime: days and minutes
                days = r.u16();
                ticks = int64_t{r.u16()} * 60 * kTicksPerSecond;
            } else {
                days = static_cast<int32_t>(r.u32());
                ticks = int64_t{r.u32()} * kTicksPerSecond / 300;
            }
            out = DateTimeValue(ValueKind::DateTime, kDays1900 + days, ticks);
            return ticks < kTicksPerDay && kDays1900 + days >= kDays1753 && kDays1900 + days < kDays10000;
        }
        case 0x28: {  // DATE
            const uint8_t len = r.u8();
            if (len == 0) {
                out = NullValue();
                return true;
            }
            if (len != 3) return false;
            const int64_t days = static_cast<int64_t>(SignedLe(r.bytes(3) + std::string(1, '\0')));
            out = DateTimeValue(ValueKind::Date, days, 0);
            return days < kDays10000;
        }
        case 0x2A:    // DATETIME2N
        case 0x2B: {  // DATETIMEOFFSETN: the date and time in UTC, then the offset
            const bool offset = type == 0x2B;
            const uint8_t scale = r.u8();
            const uint8_t len = r.u8();
            if (len == 0) {
                out = NullValue();
                return true;
            }
            if (scale > 7 || len != (scale <= 2 ? 6 : scale <= 4 ? 7 : 8) + (offset ? 2 : 0)) return false;
            int64_t ticks = 0;
            if (!TimeOf(r, scale, len - (offset ? 5u : 3u), ticks)) return false;
            int64_t days = SignedLe(r.bytes(3) + std::string(1, '\0'));
            if (days >= kDays10000) return false;
            if (!offset) {
                out = DateTimeValue(ValueKind::DateTime2, days, ticks, scale);
                return true;
            }
            const auto minutes = static_cast<int16_t>(r.u16());
            if (minutes < -14 * 60 || minutes > 14 * 60) return false;
            // held as its local date and time
            const int64_t local = days * kTicksPerDay + ticks + int64_t{minutes} * 60 * kTicksPerSecond;
            out = DateTimeOffsetValue(local / kTicksPerDay, local % kTicksPerDay, scale, minutes);
            return local >= 0 && local / kTicksPerDay < kDays10000;
        }
        case 0x24: {  // GUID
            uint8_t len = 0;
            if (!FixedLength(r, out, len)) return true;
            if (len != 16) return false;
            out = GuidValue(r.bytes(16));
            return true;
        }
        case 0xA5:    // BIGVARBINARY
        case 0xAD: {  // BIGBINARY
            const uint16_t max = r.u16();
            if (max == 0xFFFF) {
                std::optional<std::string> raw = ReadPlp(r);
                out = raw ? BinaryValue(*raw) : NullValue();
                return r.ok();
            }
            const uint16_t len = r.u16();
            out = len == 0xFFFF ? NullValue() : BinaryValue(r.bytes(len));
            return true;
        }
        case 0xE7:    // NVARCHAR
        case 0xEF:    // NCHAR
        case 0xA7:    // VARCHAR
        case 0xAF: {  // CHAR
            const bool wide = type == 0xE7 || type == 0xEF;
            const uint16_t max = r.u16();
            r.skip(5);
            if (max == 0xFFFF) {  // (max): partially length-prefixed
                const std::optional<std::string> raw = ReadPlp(r);
                if (!raw) {
                    out = NullValue();
                    return r.ok();
                }
                out = TextValue(wide ? Utf16leToUtf8(reinterpret_cast<const uint8_t*>(raw->data()), raw->size())
                                     : Cp1252ToUtf8(*raw));
                out.national = wide;
                return true;
            }
            const uint16_t len = r.u16();
            if (len == 0xFFFF) {
                out = NullValue();
                return true;
            }
            const std::string raw = r.bytes(len);
            out = TextValue(wide ? Utf16leToUtf8(reinterpret_cast<const uint8_t*>(raw.data()), raw.size())
                                 : Cp1252ToUtf8(raw));
            out.national = wide;
            return true;
        }
        case 0x63:    // NTEXT
        case 0x23: {  // TEXT
            r.u32();
            r.skip(5);
            const uint32_t len = r.u32();
            if (len == 0xFFFFFFFF) {
                out = NullValue();
                return true;
            }
            const std::string raw = r.bytes(len);
            out = TextValue(type == 0x63 ? Utf16leToUtf8(reinterpret_cast<const uint8_t*>(raw.data()), raw.size())
                                         : Cp1252ToUtf8(raw));
            out.national = type == 0x63;
            return true;
        }
        default: return false;
    }
}

}  // namespace

int RpcProcedureId(const RpcRequest& request) {
    if (request.procId != 0) return request.procId;
    // the name's last part, as in sys.sp_execute or master..sp_execute
    const std::string name = UpperAscii(request.procName.substr(request.procName.rfind('.') + 1));
    static const struct {
        const char* name;
        int id;
    } kProcedures[] = {{"SP_EXECUTESQL", kSpExecuteSql},
                       {"SP_PREPARE", kSpPrepare},
                       {"SP_EXECUTE", kSpExecute},
                       {"SP_PREPEXEC", kSpPrepExec},
                       {"SP_UNPREPARE", kSpUnprepare}};
    for (const auto& p : kProcedures) {
        if (name == p.name) return p.id;
    }
    return 0;
}

std::optional<RpcRequest> ParseRpc(const std::vector<uint8_t>& payload, size_t offset) {
    Reader r(payload, offset);
    RpcRequest req;
    const uint16_t nameLength = r.u16();
    if (nameLength == 0xFFFF) {
        req.procId = r.u16();
    } else {
        req.procName = r.utf16(nameLength);
    }
    r.u16();  // option flags
    while (!r.atEnd() && r.ok()) {
        RpcParameter p;
        p.name = r.utf16(r.u8());
        p.output = (r.u8() & 0x01) != 0;
        if (!ReadValue(r, p.value)) return std::nullopt;
        req.parameters.push_back(p);
    }
    if (!r.ok()) return std::nullopt;
    return req;
}

}  // namespace standin
