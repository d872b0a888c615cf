#include "standin/engine/conversions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "standin/engine/calendar.h"
#include "standin/engine/decimal.h"
#include "standin/sql/sql_parser.h"
#include "standin/text.h"

namespace standin {

namespace {

bool IsNumeric(const Value& v) {
    return v.isNumber || v.kind == ValueKind::Decimal || v.kind == ValueKind::Money || v.kind == ValueKind::Float;
}
bool IsPlainText(const Value& v) { return v.kind == ValueKind::Plain && !v.isNumber; }
bool IsDateKind(ValueKind k) {
    return k == ValueKind::DateTime || k == ValueKind::Date || k == ValueKind::DateTime2 || k == ValueKind::Time ||
           k == ValueKind::DateTimeOffset;
}

// The ranges of money and smallmoney, in ten-thousandths.
constexpr int64_t kSmallMoneyLow = std::numeric_limits<int32_t>::min();
constexpr int64_t kSmallMoneyHigh = std::numeric_limits<int32_t>::max();

std::string Trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

const char* TextTypeName(const Value& v) { return v.national ? "nvarchar" : "varchar"; }

[[noreturn]] void Clash(const Value& v, SqlType to) {
    throw MakeError(206, 16, 2,
                    std::string("Operand type clash: ") + ValueTypeName(v) + " is incompatible with " + TypeName(to));
}

// The decimal of a numeric value, or of a text that reads as one; nothing
// for any other text.
std::optional<Decimal> AsDecimal(const Value& v) {
    if (v.isNumber) return Decimal{v.number, 0};
    if (v.kind == ValueKind::Decimal) return ParseDecimal(v.text);
    if (v.kind == ValueKind::Money) return Decimal{v.number, 4};
    if (v.kind == ValueKind::Float) return DecimalOfDouble(v.real);
    if (IsPlainText(v)) return ParseDecimal(Trimmed(v.text));
    return std::nullopt;
}

std::optional<double> AsDouble(const Value& v) {
    if (v.kind == ValueKind::Float) return v.real;
    if (v.isNumber) return static_cast<double>(v.number);
    if (v.kind == ValueKind::Decimal) return std::strtod(v.text.c_str(), nullptr);
    if (v.kind == ValueKind::Money) return static_cast<double>(v.number) / 10000;
    if (!IsPlainText(v)) return std::nullopt;
    const std::string t = Trimmed(v.text);
    if (t.empty()) return 0.0;
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(t.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(d)) return std::nullopt;
    return d;
}

Value ToWhole(const Value& v, const Column& to) {
    static const struct {
        SqlType type;
        int64_t low;
        int64_t high;
    } kRanges[] = {{SqlType::TinyInt, 0, 255},
                   {SqlType::SmallInt, -32768, 32767},
                   {SqlType::Int, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()},
                   {SqlType::BigInt, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}};
    int64_t low = 0;
    int64_t high = 0;
    for (const auto& r : kRanges) {
        if (r.type == to.type) {
            low = r.low;
            high = r.high;
        }
    }
    const std::string type = TypeName(to.type);
    if (IsPlainText(v)) {
        const std::string t = Trimmed(v.text);
        const std::optional<Decimal> d = ParseDecimal(t);
        if (!d || d->scale != 0) {
            throw MakeError(245, 16, 1,
                            std::string("Conversion failed when converting the ") + TextTypeName(v) + " value '" +
                                v.text + "' to data type " + type + ".");
        }
        if (d->unscaled < low || d->unscaled > high) {
            throw MakeError(248, 16, 1,
                            std::string("The conversion of the ") + TextTypeName(v) + " value '" + v.text +
                                "' overflowed an " + type + " column.");
        }
        return IntValue(static_cast<int64_t>(d->unscaled));
    }
    if (!IsNumeric(v)) Clash(v, to.type);
    Wide whole = 0;
    if (v.isNumber) {
        whole = v.number;
    } else if (v.kind == ValueKind::Float) {
        if (!std::isfinite(v.real) || std::fabs(v.real) >= 9.3e18)  // beyond every range
            whole = Wide{1} << 100;
        else
            whole = static_cast<Wide>(std::trunc(v.real));
    } else if (v.kind == ValueKind::Money) {  // rounded, where a decimal is cut
        whole = (Wide{v.number} + (v.number < 0 ? -5000 : 5000)) / 10000;
    } else {
        const Decimal d = *ParseDecimal(v.text);
        whole = d.unscaled / Pow10(d.scale);  // toward zero, as SQL Server truncates
    }
    if (whole < low || whole > high) {
        if (v.isNumber && (to.type == SqlType::TinyInt || to.type == SqlType::SmallInt)) {
            throw MakeError(
                220, 16, 2,
                "Arithmetic overflow error for data type " + type + ", value = " + std::to_string(v.number) + ".");
        }
        throw MakeError(8115, 16, 2,
                        std::string("Arithmetic overflow error converting ") +
                            (v.isNumber ? "expression" : ValueTypeName(v)) + " to data type " + type + ".");
    }
    return IntValue(static_cast<int64_t>(whole));
}

Value ToBit(const Value& v) {
    if (IsPlainText(v)) {
        const std::string t = UpperAscii(Trimmed(v.text));
        if (t == "TRUE") return IntValue(1);
        if (t == "FALSE") return IntValue(0);
        const std::optional<Decimal> d = ParseDecimal(t);
        if (!d) {
            throw MakeError(245, 16, 1,
                            std::string("Conversion failed when converting the ") + TextTypeName(v) + " value '" +
                                v.text + "' to data type bit.");
        }
        return IntValue(d->unscaled != 0 ? 1 : 0);
    }
    if (!IsNumeric(v)) Clash(v, SqlType::Bit);
    if (v.kind == ValueKind::Float) return IntValue(v.real != 0 ? 1 : 0);
    return IntValue(AsDecimal(v)->unscaled != 0 ? 1 : 0);
}

Value ToDecimal(const Value& v, const Column& to) {
    const std::optional<Decimal> d = AsDecimal(v);
    if (!d) {
        if (IsPlainText(v))
            throw MakeError(8114, 16, 5, std::string("Error converting data type ") + TextTypeName(v) + " to numeric.");
        Clash(v, to.type);
    }
    const std::optional<Decimal> r = FitDecimal(*d, to.precision, to.scale);
    if (!r) {
        if (IsPlainText(v))
            throw MakeError(
                8115, 16, 8,
                std::string("Arithmetic overflow error converting ") + TextTypeName(v) + " to data type numeric.");
        throw MakeError(
            8115, 16, 8,
            std::string("Arithmetic overflow error converting ") + ValueTypeName(v) + " to data type numeric.");
    }
    Value out = DecimalValue(DecimalText(*r));
    return out;
}

// "$1,234.56", "-12", "12.": a sign, a currency sign, digits that may be
// grouped by commas, a point; nothing for any other text.
std::optional<Decimal> MoneyText(const std::string& text) {
    std::string t = Trimmed(text);
    std::string sign;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        sign = t.substr(0, 1);
        t = Trimmed(t.substr(1));
    }
    if (!t.empty() && t[0] == '$') t = Trimmed(t.substr(1));
    const size_t point = t.find('.');
    std::string whole = t.substr(0, point);
    whole.erase(std::remove(whole.begin(), whole.end(), ','), whole.end());
    if (whole.empty() && point == std::string::npos) return std::nullopt;
    return ParseDecimal(sign + whole + (point == std::string::npos ? "" : t.substr(point)));
}

Value ToMoney(const Value& v, const Column& to) {
    const bool small = to.type == SqlType::SmallMoney;
    std::optional<Decimal> d;
    if (IsPlainText(v)) {
        d = MoneyText(v.text);
        if (!d)
            throw MakeError(235, 16, 0, "Cannot convert a char value to money. The char value has incorrect syntax.");
    } else if (IsNumeric(v)) {
        d = AsDecimal(v);
    } else {
        Clash(v, to.type);
    }
    const std::optional<Decimal> r = d ? FitDecimal(*d, kMaxPrecision, 4) : std::nullopt;
    const Wide low = small ? kSmallMoneyLow : std::numeric_limits<int64_t>::min();
    const Wide high = small ? kSmallMoneyHigh : std::numeric_limits<int64_t>::max();
    if (!r || r->unscaled < low || r->unscaled > high) {
        throw MakeError(8115, 16, 4,
                        std::string("Arithmetic overflow error converting ") +
                            (v.isNumber || IsPlainText(v) ? "expression" : ValueTypeName(v)) + " to data type " +
                            TypeName(to.type) + ".");
    }
    return MoneyValue(static_cast<int64_t>(r->unscaled));
}

Value ToFloat(const Value& v, const Column& to) {
    const std::optional<double> d = AsDouble(v);
    if (!d) {
        if (IsPlainText(v)) {
            throw MakeError(
                8114, 16, 5,
                std::string("Error converting data type ") + TextTypeName(v) + " to " + TypeName(to.type) + ".");
        }
        Clash(v, to.type);
    }
    return FloatValue(to.type == SqlType::Real ? static_cast<double>(static_cast<float>(*d)) : *d);
}

// Rounds 100 ns ticks to the type's precision: 1/300 s for datetime, the
// scale's digits for datetime2; a day may carry over.
void RoundTime(SqlType type, int scale, int64_t& days, int64_t& ticks) {
    if (type == SqlType::Date) {
        ticks = 0;
        return;
    }
    if (type == SqlType::Time) days = kDays1900;  // a time of day alone wraps at midnight
    if (type == SqlType::DateTime) {
        const int64_t th = (ticks * 300 + kTicksPerSecond / 2) / kTicksPerSecond;
        ticks = th * kTicksPerSecond / 300;
    } else {
        int64_t unit = 1;
        for (int k = scale; k < 7; ++k) unit *= 10;
        ticks = (ticks + unit / 2) / unit * unit;
    }
    if (ticks >= kTicksPerDay) {
        ticks -= kTicksPerDay;
        if (type != SqlType::Time) ++days;
    }
}

SqlError NotADateText() {
    return MakeError(241, 16, 1, "Conversion failed when converting date and/or time from character string.");
}

// The UTC instant of a datetimeoffset, in ticks since 0001-01-01.
Wide Instant(const Value& v) { return Wide{v.number} * kTicksPerDay + v.ticks - Wide{v.offset} * 60 * kTicksPerSecond; }

// Into datetime, date, datetime2, time or datetimeoffset: a text read, a
// date or time taken as its local date and time of day (a time alone on
// 1900-01-01, as SQL Server has it).
Value ToDateTime(const Value& v, const Column& to) {
    int64_t days = 0;
    int64_t ticks = 0;
    int offset = 0;
    if (IsPlainText(v)) {
        const std::optional<DateTimeText> t = ParseDateTimeText(v.text);
        if (!t || (to.type == SqlType::Date && !t->hasDate) || (to.type == SqlType::DateTime && t->offset)) {
            throw NotADateText();
        }
        days = t->days;
        ticks = t->ticks;
        offset = t->offset.value_or(0);
    } else if (IsDateKind(v.kind) && !((v.kind == ValueKind::Time && to.type == SqlType::Date) ||
                                       (v.kind == ValueKind::Date && to.type == SqlType::Time))) {
        days = v.kind == ValueKind::Time ? kDays1900 : v.number;
        ticks = v.ticks;
        offset = v.kind == ValueKind::DateTimeOffset ? v.offset : 0;
    } else if (v.isNumber && to.type == SqlType::DateTime) {
        days = kDays1900 + v.number;  // an int is days since 1900-01-01
    } else {
        Clash(v, to.type);
    }
    RoundTime(to.type, to.scale, days, ticks);
    const int64_t first = to.type == SqlType::DateTime ? kDays1753 : 0;
    // a datetimeoffset's instant in UTC must lie in the years 1 to 9999 too
    const Wide instant = to.type == SqlType::DateTimeOffset
                             ? Wide{days} * kTicksPerDay + ticks - Wide{offset} * 60 * kTicksPerSecond
                             : Wide{days} * kTicksPerDay;
    if (days < first || days >= kDays10000 || instant < 0 || instant >= Wide{kDays10000} * kTicksPerDay) {
        if (to.type == SqlType::DateTime) {
            throw MakeError(242, 16, 3,
                            std::string("The conversion of a ") +
                                (IsPlainText(v) ? TextTypeName(v) : ValueTypeName(v)) +
                                " data type to a datetime data type resulted in an out-of-range value.");
        }
        // a text whose instant in UTC lies beyond the years 1 to 9999
        if (IsPlainText(v) && to.type == SqlType::DateTimeOffset) throw NotADateText();
        throw MakeError(517, 16, 3, "Adding a value to a 'datetime' column caused an overflow.");
    }
    switch (to.type) {
        case SqlType::DateTime: return DateTimeValue(ValueKind::DateTime, days, ticks);
        case SqlType::Date: return DateTimeValue(ValueKind::Date, days, ticks);
        case SqlType::Time: return DateTimeValue(ValueKind::Time, 0, ticks, to.scale);
        case SqlType::DateTimeOffset: return DateTimeOffsetValue(days, ticks, to.scale, offset);
        default: return DateTimeValue(ValueKind::DateTime2, days, ticks, to.scale);
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "6F9619FF-8B86-D011-B42D-00C04FC964FF", in braces or not, as the 16
// bytes of its value.
std::optional<std::string> GuidBytes(const std::string& text) {
    std::string t = Trimmed(text);
    if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
    if (t.size() != 36) return std::nullopt;
    std::string hex;
    for (size_t i = 0; i < t.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash != (t[i] == '-')) return std::nullopt;
        if (!dash) {
            if (HexDigit(t[i]) < 0) return std::nullopt;
            hex += t[i];
        }
    }
    std::string b(16, '\0');
    for (size_t i = 0; i < 16; ++i) b[i] = static_cast<char>(HexDigit(hex[2 * i]) * 16 + HexDigit(hex[2 * i + 1]));
    // the first three groups are held little-endian
    std::reverse(b.begin(), b.begin() + 4);
    std::reverse(b.begin() + 4, b.begin() + 6);
    std::reverse(b.begin() + 6, b.begin() + 8);
    return b;
}

Value ToGuid(const Value& v) {
    if (v.kind == ValueKind::Guid) return v;
    if (v.kind == ValueKind::Binary && v.text.size() == 16) return GuidValue(v.text);
    if (!IsPlainText(v)) Clash(v, SqlType::UniqueIdentifier);
    const std::optional<std::string> b = GuidBytes(v.text);
    if (!b)
        throw MakeError(8169, 16, 2, "Conversion failed when converting from a character string to uniqueidentifier.");
    return GuidValue(*b);
}

Value ToBinary(const Value& v, const Column& to) {
    std::string bytes;
    if (v.kind == ValueKind::Binary || v.kind == ValueKind::Guid) {
        bytes = v.text;
    } else if (v.isNumber) {  // an int as its four bytes, high first
        for (int k = 3; k >= 0; --k) bytes += static_cast<char>(static_cast<uint64_t>(v.number) >> (8 * k));
    } else {
        throw MakeError(257, 16, 3,
                        std::string("Implicit conversion from data type ") + ValueTypeName(v) + " to " +
                            TypeName(to.type) + " is not allowed. Use the CONVERT function to run this query.");
    }
    if (to.type == SqlType::Binary) bytes.resize(static_cast<size_t>(to.length), '\0');
    return BinaryValue(bytes);
}

Value ToText(const Value& v, const Column& to) {
    const SqlType type = to.type;
    const bool eight = type == SqlType::VarChar || type == SqlType::Char;
    std::string text = ValueAsText(v);
    if (eight && v.kind != ValueKind::Binary) text = AsVarchar(text);
    if ((type == SqlType::Char || type == SqlType::NChar) && to.length > 0) {  // padded with blanks to its length
        const size_t length = static_cast<size_t>(to.length);
        text.append(length - std::min(Utf16Length(text), length), ' ');
    }
    Value out = TextValue(text);
    out.national = !eight;
    return out;
}

}  // namespace

const char* TypeName(SqlType t) {
    switch (t) {
        case SqlType::Bit: return "bit";
        case SqlType::TinyInt: return "tinyint";
        case SqlType::SmallInt: return "smallint";
        case SqlType::Int: return "int";
        case SqlType::BigInt: return "bigint";
        case SqlType::Decimal: return "numeric";
        case SqlType::Money: return "money";
        case SqlType::SmallMoney: return "smallmoney";
        case SqlType::Real: return "real";
        case SqlType::Float: return "float";
        case SqlType::DateTime: return "datetime";
        case SqlType::Date: return "date";
        case SqlType::DateTime2: return "datetime2";
        case SqlType::Time: return "time";
        case SqlType::DateTimeOffset: return "datetimeoffset";
        case SqlType::UniqueIdentifier: return "uniqueidentifier";
        case SqlType::VarChar: return "varchar";
        case SqlType::NVarChar: return "nvarchar";
        case SqlType::NChar: return "nchar";
        case SqlType::Char: return "char";
        case SqlType::VarBinary: return "varbinary";
        case SqlType::Binary: return "binary";
        case SqlType::Xml: return "xml";
    }
    return "nvarchar";
}

// The name SQL Server gives the type of a value in its messages.
const char* ValueTypeName(const Value& v) {
    switch (v.kind) {
        case ValueKind::Plain: return v.isNumber ? "int" : TextTypeName(v);
        case ValueKind::Decimal: return "numeric";
        case ValueKind::Money: return "money";
        case ValueKind::Float: return "float";
        case ValueKind::DateTime: return "datetime";
        case ValueKind::Date: return "date";
        case ValueKind::DateTime2: return "datetime2";
        case ValueKind::Time: return "time";
        case ValueKind::DateTimeOffset: return "datetimeoffset";
        case ValueKind::Guid: return "uniqueidentifier";
        case ValueKind::Binary: return "varbinary";
    }
    return "int";
}

Value ConvertValue(const Value& v, const Column& to) {
    if (v.null) return v;
    switch (to.type) {
        case SqlType::Bit: return ToBit(v);
        case SqlType::TinyInt:
        case SqlType::SmallInt:
        case SqlType::Int:
        case SqlType::BigInt: return ToWhole(v, to);
        case SqlType::Decimal: return ToDecimal(v, to);
        case SqlType::Money:
        case SqlType::SmallMoney: return ToMoney(v, to);
        case SqlType::Real:
        case SqlType::Float: return ToFloat(v, to);
        case SqlType::DateTime:
        case SqlType::Date:
        case SqlType::DateTime2:
        case SqlType::Time:
        case SqlType::DateTimeOffset: return ToDateTime(v, to);
        case SqlType::UniqueIdentifier: return ToGuid(v);
        case SqlType::VarBinary:
        case SqlType::Binary: return ToBinary(v, to);
        case SqlType::VarChar:
        case SqlType::NVarChar:
        case SqlType::NChar:
        case SqlType::Char: return ToText(v, to);
        case SqlType::Xml: {
            if (!IsPlainText(v)) Clash(v, to.type);
            Value out = TextValue(v.text);  // kept as it is written, unread
            out.national = true;
            return out;
        }
    }
    return v;
}

std::optional<Column> NamedType(const std::string& name, const std::vector<int>& numbers, bool max) {
    const std::string t = UpperAscii(name);
    auto number = [&](size_t i, int fallback) { return i < numbers.size() ? numbers[i] : fallback; };
    Column c;
    static const struct {
        const char* name;
        SqlType type;
        int length;
    } kFixed[] = {{"BIT", SqlType::Bit, 1},
                  {"TINYINT", SqlType::TinyInt, 1},
                  {"SMALLINT", SqlType::SmallInt, 2},
                  {"INT", SqlType::Int, 4},
                  {"INTEGER", SqlType::Int, 4},
                  {"BIGINT", SqlType::BigInt, 8},
                  {"REAL", SqlType::Real, 4},
                  {"DATETIME", SqlType::DateTime, 8},
                  {"SMALLDATETIME", SqlType::DateTime, 8},
                  {"DATE", SqlType::Date, 3},
                  {"MONEY", SqlType::Money, 8},
                  {"SMALLMONEY", SqlType::SmallMoney, 4},
                  {"XML", SqlType::Xml, kMaxLength},
                  {"UNIQUEIDENTIFIER", SqlType::UniqueIdentifier, 16},
                  {"SYSNAME", SqlType::NVarChar, 128}};
    for (const auto& f : kFixed) {
        if (t == f.name) {
            c.type = f.type;
            c.length = f.length;
            return c;
        }
    }
    if (t == "DECIMAL" || t == "NUMERIC" || t == "DEC") {
        c.type = SqlType::Decimal;
        c.precision = std::clamp(number(0, 18), 1, 38);
        c.scale = std::clamp(number(1, 0), 0, c.precision);
        return c;
    }
    if (t == "FLOAT") {
        c.type = number(0, 53) <= 24 ? SqlType::Real : SqlType::Float;
        return c;
    }
    if (t == "DATETIME2" || t == "TIME" || t == "DATETIMEOFFSET") {
        c.type = t == "TIME" ? SqlType::Time : t == "DATETIMEOFFSET" ? SqlType::DateTimeOffset : SqlType::DateTime2;
        c.scale = std::clamp(number(0, 7), 0, 7);
        return c;
    }
    static const struct {
        const char* name;
        SqlType type;
        int limit;     // the longest a length may be
        int fallback;  // the length when none is given
        bool whole;    // text, ntext and image: (max)
    } kSized[] = {{"CHAR", SqlType::Char, 8000, 1, false},     {"VARCHAR", SqlType::VarChar, 8000, 1, false},
                  {"NCHAR", SqlType::NChar, 4000, 1, false},   {"NVARCHAR", SqlType::NVarChar, 4000, 1, false},
                  {"BINARY", SqlType::Binary, 8000, 1, false}, {"VARBINARY", SqlType::VarBinary, 8000, 1, false},
                  {"TEXT", SqlType::VarChar, 8000, 1, true},   {"NTEXT", SqlType::NVarChar, 4000, 1, true},
                  {"IMAGE", SqlType::VarBinary, 8000, 1, true}};
    for (const auto& s : kSized) {
        if (t == s.name) {
            c.type = s.type;
            c.length = max || s.whole ? kMaxLength : std::clamp(number(0, s.fallback), 1, s.limit);
            return c;
        }
    }
    return std::nullopt;
}

Column TypeOfValues(const std::string& name, const std::vector<Value>& values, bool national) {
    std::optional<ValueKind> kind;
    bool mixed = false;
    bool anyValue = false;
    bool numbers = true;
    bool wide = false;  // beyond int
    int integerDigits = 1;
    int scale = 0;
    size_t longest = 1;
    for (const Value& v : values) {
        if (v.null) continue;
        anyValue = true;
        if (!v.isNumber) numbers = false;
        if (v.isNumber &&
            (v.number < std::numeric_limits<int32_t>::min() || v.number > std::numeric_limits<int32_t>::max()))
            wide = true;
        if (kind && *kind != v.kind) mixed = true;
        kind = v.kind;
        if (v.kind == ValueKind::Decimal) {
            scale = std::max(scale, v.scale);
            const size_t point = std::min(v.text.find('.'), v.text.size());
            integerDigits = std::max(integerDigits, static_cast<int>(point) - (v.text[0] == '-' ? 1 : 0));
        }
        if (v.kind == ValueKind::DateTime2 || v.kind == ValueKind::Time || v.kind == ValueKind::DateTimeOffset)
            scale = std::max(scale, v.scale);
        const std::string text = ValueAsText(v);
        longest = std::max(longest, v.kind == ValueKind::Binary ? text.size() : Utf16Length(text));
        national = national || v.national || (v.kind == ValueKind::Plain && AsVarchar(v.text) != v.text);
    }
    Column c{name, SqlType::Int, 4};
    if (anyValue && numbers) {
        if (wide) c = Column{name, SqlType::BigInt, 8};
        return c;
    }
    if (anyValue && !mixed) {
        switch (*kind) {
            case ValueKind::Decimal:
                c.type = SqlType::Decimal;
                c.precision = std::min(38, integerDigits + scale);
                c.scale = scale;
                return c;
            case ValueKind::Money: return Column{name, SqlType::Money, 8, 19, 4};
            case ValueKind::Float: c.type = SqlType::Float; return c;
            case ValueKind::DateTime: c.type = SqlType::DateTime; return c;
            case ValueKind::Date: c.type = SqlType::Date; return c;
            case ValueKind::DateTime2:
            case ValueKind::Time:
            case ValueKind::DateTimeOffset:
                c.type = *kind == ValueKind::Time             ? SqlType::Time
                         : *kind == ValueKind::DateTimeOffset ? SqlType::DateTimeOffset
                                                              : SqlType::DateTime2;
                c.scale = scale;
                return c;
            case ValueKind::Guid: c.type = SqlType::UniqueIdentifier; return c;
            case ValueKind::Binary:
                c.type = SqlType::VarBinary;
                c.length = longest > 8000 ? kMaxLength : static_cast<int>(longest);
                return c;
            case ValueKind::Plain: break;
        }
    }
    const size_t limit = national ? 4000 : 8000;
    c.type = national ? SqlType::NVarChar : SqlType::VarChar;
    c.length = longest > limit ? kMaxLength : static_cast<int>(longest);
    return c;
}

std::optional<int> CompareTyped(const Value& a, const Value& b) {
    auto order = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
    const bool typedA = a.kind != ValueKind::Plain;
    const bool typedB = b.kind != ValueKind::Plain;
    if (!typedA && !typedB) return std::nullopt;
    const Value& typed = typedA ? a : b;
    if (typed.kind == ValueKind::Float) {
        const Column f{"", SqlType::Float, 8};
        return order(ConvertValue(a, f).real, ConvertValue(b, f).real);
    }
    if (typed.kind == ValueKind::Decimal || typed.kind == ValueKind::Money) {
        if (a.kind == ValueKind::Float || b.kind == ValueKind::Float) return CompareTyped(typedA ? b : a, typed);
        const std::optional<Decimal> x = AsDecimal(a);
        const std::optional<Decimal> y = AsDecimal(b);
        if (!x || !y) {
            const Value& text = x ? b : a;
            if (!IsPlainText(text)) Clash(text, SqlType::Decimal);
            throw MakeError(8114, 16, 5,
                            std::string("Error converting data type ") + TextTypeName(text) + " to numeric.");
        }
        return CompareDecimals(*x, *y);
    }
    if (a.kind == ValueKind::DateTimeOffset || b.kind == ValueKind::DateTimeOffset) {  // their instants in UTC
        const Column d{"", SqlType::DateTimeOffset, 10, 18, 7};
        return order(Instant(ConvertValue(a, d)), Instant(ConvertValue(b, d)));
    }
    if (IsDateKind(typed.kind)) {
        const Column d{"", SqlType::DateTime2, 8, 18, 7};
        const Value x = ConvertValue(a, d);
        const Value y = ConvertValue(b, d);
        if (x.number != y.number) return order(x.number, y.number);
        return order(x.ticks, y.ticks);
    }
    if (typed.kind == ValueKind::Guid) {
        const Column g{"", SqlType::UniqueIdentifier, 16};
        const std::string x = ConvertValue(a, g).text;
        const std::string y = ConvertValue(b, g).text;
        // SQL Server orders GUIDs by their last group first
        for (const int group : {10, 8, 6, 4, 0}) {
            const int end = group == 10 ? 16 : group == 0 ? 4 : group + 2;
            const int c = x.compare(static_cast<size_t>(group), static_cast<size_t>(end - group), y,
                                    static_cast<size_t>(group), static_cast<size_t>(end - group));
            if (c != 0) return c < 0 ? -1 : 1;
        }
        return 0;
    }
    // binary
    if (a.kind == ValueKind::Binary && b.kind == ValueKind::Binary) return order(a.text.compare(b.text), 0);
    return std::nullopt;
}

std::optional<Value> NumericArithmetic(char op, const Value& a, const Value& b, int quotientScale) {
    if (!IsNumeric(a) || !IsNumeric(b)) return std::nullopt;
    if (a.isNumber && b.isNumber) return std::nullopt;  // whole numbers: the caller's own
    if (a.kind == ValueKind::Float || b.kind == ValueKind::Float) {
        const double x = *AsDouble(a);
        const double y = *AsDouble(b);
        if ((op == '/' || op == '%') && y == 0) throw MakeError(8134, 16, 1, "Divide by zero error encountered.");
        switch (op) {
            case '+': return FloatValue(x + y);
            case '-': return FloatValue(x - y);
            case '*': return FloatValue(x * y);
            case '/': return FloatValue(x / y);
            default: return FloatValue(std::fmod(x, y));
        }
    }
    const Decimal y = *AsDecimal(b);
    if ((op == '/' || op == '%') && y.unscaled == 0) throw MakeError(8134, 16, 1, "Divide by zero error encountered.");
    const std::optional<Decimal> r = DecimalArithmetic(op, *AsDecimal(a), y, quotientScale);
    // money with money or a whole number stays money; with a decimal it is a decimal
    const bool money = (a.kind == ValueKind::Money || a.isNumber) && (b.kind == ValueKind::Money || b.isNumber);
    if (money) {
        const std::optional<Decimal> m = r ? FitDecimal(*r, kMaxPrecision, 4) : std::nullopt;
        if (!m || m->unscaled < std::numeric_limits<int64_t>::min() ||
            m->unscaled > std::numeric_limits<int64_t>::max())
            throw MakeError(8115, 16, 2, "Arithmetic overflow error converting expression to data type money.");
        return MoneyValue(static_cast<int64_t>(m->unscaled));
    }
    if (!r) throw MakeError(8115, 16, 2, "Arithmetic overflow error converting expression to data type numeric.");
    return DecimalValue(DecimalText(*r));
}

Value NumericLiteral(const std::string& text) {
    if (text.find_first_of("eE") != std::string::npos) return FloatValue(std::strtod(text.c_str(), nullptr));
    const std::optional<Decimal> d = ParseDecimal(text);
    if (!d) {
        throw MakeError(1007, 15, 1,
                        "The number '" + text +
                            "' is out of the range for numeric representation (maximum precision "
                            "38).",
                        true);
    }
    if (d->scale == 0 && d->unscaled <= std::numeric_limits<int32_t>::max())
        return IntValue(static_cast<int64_t>(d->unscaled));
    return DecimalValue(text.front() == '.' ? "0" + text : text);
}

}  // namespace standin
