// Values and result sets as the stand-in sends them: each value of the type
// SQL Server gives it, not the text it was written as.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

enum class SqlType {
    Bit,
    TinyInt,
    SmallInt,
    Int,
    BigInt,
    Decimal,
    Money,
    SmallMoney,
    Real,
    Float,
    DateTime,
    Date,
    DateTime2,
    Time,
    DateTimeOffset,
    UniqueIdentifier,
    VarChar,
    NVarChar,
    NChar,
    Char,
    VarBinary,
    Binary,
    Xml  // Unicode text of any length, with no schema
};

// The length of a (max) type: sent in chunks (PLP), as long as it is.
constexpr int kMaxLength = -1;

struct Column {
    std::string name;
    SqlType type = SqlType::NVarChar;
    int length = 128;    // characters for text types, bytes for binary; kMaxLength
    int precision = 18;  // decimal
    int scale = 0;       // decimal: digits after the point; datetime2, time, datetimeoffset: of the fraction
};

// What a value holds beyond a whole number or a text (Plain, told apart by
// isNumber).
enum class ValueKind : uint8_t {
    Plain,
    Decimal,
    Money,  // as Decimal, four places
    Float,
    DateTime,
    Date,
    DateTime2,
    Time,            // ticks alone
    DateTimeOffset,  // the local date and time, and its offset from UTC
    Guid,
    Binary
};

struct Value {
    bool null = true;
    bool isNumber = false;  // a whole number, in number
    int64_t number = 0;     // dates and times: days since 0001-01-01
    std::string text;       // UTF-8 text; a decimal as "-12.50"; the bytes of a binary value or a GUID
    bool national = false;  // Unicode text (nvarchar), where it is known
    ValueKind kind = ValueKind::Plain;
    double real = 0;    // Float
    int64_t ticks = 0;  // dates and times: the time of day in 100 ns
    int scale = 0;      // Decimal: digits after the point; DateTime2, Time, DateTimeOffset: of its fraction
    int offset = 0;     // DateTimeOffset: minutes east of UTC
};

inline Value NullValue() { return Value{}; }
inline Value IntValue(int64_t v) { return Value{false, true, v, {}}; }
inline Value TextValue(std::string v) { return Value{false, false, 0, std::move(v)}; }
// "-12.50": digits, at most one point; the scale is the digits after it.
Value DecimalValue(const std::string& text);
// A money value of this many ten-thousandths.
Value MoneyValue(int64_t tenThousandths);
Value FloatValue(double real);
Value BinaryValue(std::string bytes);
// 16 bytes as the wire and the disk hold them (the first three groups
// little-endian).
Value GuidValue(std::string bytes);
Value DateTimeValue(ValueKind kind, int64_t days, int64_t ticks, int scale = 0);
// The local date and time, `offset` minutes east of UTC.
Value DateTimeOffsetValue(int64_t days, int64_t ticks, int scale, int offset);
// A datetime given as seconds since 1900-01-01.
Value DateTimeFromSeconds1900(long long seconds);

// Money as CONVERT makes it text: style 0 "1234.56", 1 "1,234.56" (two
// places, rounded), 2 "1234.5600".
std::string MoneyText(int64_t tenThousandths, int style);

// The value as text, as CAST(value AS nvarchar) gives it.
std::string ValueAsText(const Value& v);

struct ResultSet {
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows;
};

// What a statement gives back, in the order the client is to see it.
struct Message {
    int number = 0;
    int state = 1;
    int severity = 0;  // above 10: an error
    std::string text;
    int line = 1;
    std::string procedure;
};

}  // namespace standin
