#include "standin/engine/expression_types.h"

#include <algorithm>

#include "standin/engine/decimal.h"

namespace standin {

namespace {

bool IsWhole(SqlType t) {
    return t == SqlType::Bit || t == SqlType::TinyInt || t == SqlType::SmallInt || t == SqlType::Int ||
           t == SqlType::BigInt;
}

bool IsMoney(SqlType t) { return t == SqlType::Money || t == SqlType::SmallMoney; }

bool IsCharacter(SqlType t) {
    return t == SqlType::VarChar || t == SqlType::NVarChar || t == SqlType::Char || t == SqlType::NChar;
}

bool IsNational(SqlType t) { return t == SqlType::NVarChar || t == SqlType::NChar; }

bool IsBytes(SqlType t) { return t == SqlType::VarBinary || t == SqlType::Binary; }

Column Of(SqlType t, int length, int precision = 18, int scale = 0) { return Column{"", t, length, precision, scale}; }

// A whole number or money as the decimal it is converted to where it meets
// one: the digits its type can hold.
Column AsDecimal(const Column& c) {
    switch (c.type) {
        case SqlType::Bit: return Of(SqlType::Decimal, 17, 1);
        case SqlType::TinyInt: return Of(SqlType::Decimal, 17, 3);
        case SqlType::SmallInt: return Of(SqlType::Decimal, 17, 5);
        case SqlType::Int: return Of(SqlType::Decimal, 17, 10);
        case SqlType::BigInt: return Of(SqlType::Decimal, 17, 19);
        case SqlType::Money: return Of(SqlType::Decimal, 17, 19, 4);
        case SqlType::SmallMoney: return Of(SqlType::Decimal, 17, 10, 4);
        default: return c;
    }
}

// A length of joined or common text, at most the type's longest short
// length unless one side is (max).
int TextLength(int a, int b, bool joined, SqlType type) {
    if (a == kMaxLength || b == kMaxLength) return kMaxLength;
    const int limit = IsNational(type) ? 4000 : 8000;
    return std::min(limit, joined ? a + b : std::max(a, b));
}

// The decimal's type after its rules' precision passes 38: the scale made
// smaller so that the whole part keeps its digits (of a sum, those of the
// larger operand: the digit carried is not kept).
Column FitDecimal(int precision, int scale, bool multiplicative) {
    if (precision > kMaxPrecision) {
        const int whole = precision - scale;
        if (!multiplicative)
            scale = std::max(0, kMaxPrecision - (whole - 1));
        else if (whole < 32)
            scale = std::min(scale, kMaxPrecision - whole);
        else if (scale > 6)
            scale = 6;
        precision = kMaxPrecision;
    }
    return Of(SqlType::Decimal, 17, precision, scale);
}

Column DecimalArithmeticType(char op, const Column& a, const Column& b) {
    const int p1 = a.precision;
    const int s1 = a.scale;
    const int p2 = b.precision;
    const int s2 = b.scale;
    switch (op) {
        case '+':
        case '-': return FitDecimal(std::max(s1, s2) + std::max(p1 - s1, p2 - s2) + 1, std::max(s1, s2), false);
        case '*': return FitDecimal(p1 + p2 + 1, s1 + s2, true);
        case '/': {
            const int scale = std::max(6, s1 + p2 + 1);
            return FitDecimal(p1 - s1 + s2 + scale, scale, true);
        }
        default: return FitDecimal(std::min(p1 - s1, p2 - s2) + std::max(s1, s2), std::max(s1, s2), false);
    }
}

// A text function's result: varchar or nvarchar as long as its text.
std::optional<Column> TextOf(const OperandType& text) {
    if (!text.type || !IsCharacter(text.type->type)) return std::nullopt;
    Column c = *text.type;
    c.type = IsNational(c.type) ? SqlType::NVarChar : SqlType::VarChar;
    return c;
}

}  // namespace

bool IsNumberType(SqlType t) {
    return IsWhole(t) || IsMoney(t) || t == SqlType::Decimal || t == SqlType::Real || t == SqlType::Float;
}

int Precedence(SqlType t) {
    // SQL Server's list from the lowest up (text, ntext and image are the
    // (max) forms of varchar, nvarchar and varbinary here)
    static const SqlType kOrder[] = {SqlType::Binary,
                                     SqlType::VarBinary,
                                     SqlType::Char,
                                     SqlType::VarChar,
                                     SqlType::NChar,
                                     SqlType::NVarChar,
                                     SqlType::UniqueIdentifier,
                                     SqlType::Bit,
                                     SqlType::TinyInt,
                                     SqlType::SmallInt,
                                     SqlType::Int,
                                     SqlType::BigInt,
                                     SqlType::SmallMoney,
                                     SqlType::Money,
                                     SqlType::Decimal,
                                     SqlType::Real,
                                     SqlType::Float,
                                     SqlType::Time,
                                     SqlType::Date,
                                     SqlType::DateTime,
                                     SqlType::DateTime2,
                                     SqlType::DateTimeOffset,
                                     SqlType::Xml};
    return static_cast<int>(std::find(std::begin(kOrder), std::end(kOrder), t) - std::begin(kOrder));
}

Column CommonType(const Column& a, const Column& b) {
    const Column& high = Precedence(b.type) > Precedence(a.type) ? b : a;
    Column c = high;
    c.name = a.name;
    if ((IsCharacter(a.type) && IsCharacter(b.type)) || (IsBytes(a.type) && IsBytes(b.type))) {
        c.length = TextLength(a.length, b.length, false, c.type);
    } else if (c.type == SqlType::Decimal && (IsNumberType(a.type) && IsNumberType(b.type))) {
        const Column x = AsDecimal(a);
        const Column y = AsDecimal(b);
        const int scale = std::max(x.scale, y.scale);
        c.precision = std::min(kMaxPrecision, std::max(x.precision - x.scale, y.precision - y.scale) + scale);
        c.scale = scale;
    } else if (a.type == b.type &&
               (c.type == SqlType::DateTime2 || c.type == SqlType::Time || c.type == SqlType::DateTimeOffset)) {
        c.scale = std::max(a.scale, b.scale);
    }
    return c;
}

std::optional<Column> CommonTypeOf(const std::vector<OperandType>& operands) {
    std::optional<Column> common;
    for (const OperandType& o : operands) {
        if (o.null) continue;
        if (!o.type) return std::nullopt;
        common = common ? CommonType(*common, *o.type) : *o.type;
    }
    if (!common) return Of(SqlType::Int, 4);
    return common;
}

std::optional<Column> ArithmeticType(char op, const Column& a, const Column& b) {
    if (IsNumberType(a.type) && IsNumberType(b.type)) {
        if (IsWhole(a.type) && IsWhole(b.type))
            return a.type == SqlType::BigInt || b.type == SqlType::BigInt ? Of(SqlType::BigInt, 8)
                                                                          : Of(SqlType::Int, 4);
        const Column& high = Precedence(b.type) > Precedence(a.type) ? b : a;
        if (high.type == SqlType::Decimal) return DecimalArithmeticType(op, AsDecimal(a), AsDecimal(b));
        Column c = high;
        c.name.clear();
        return c;
    }
    if (op == '+' && IsCharacter(a.type) && IsCharacter(b.type)) {
        Column c = Precedence(b.type) > Precedence(a.type) ? b : a;
        c.name.clear();
        c.length = TextLength(a.length, b.length, true, c.type);
        return c;
    }
    if (op == '+' && IsBytes(a.type) && IsBytes(b.type))
        return Of(SqlType::VarBinary, TextLength(a.length, b.length, true, SqlType::VarBinary));
    // text and a whole number: the text is taken as an int
    const bool textAndWhole = (IsCharacter(a.type) && IsWhole(b.type)) || (IsWhole(a.type) && IsCharacter(b.type));
    if ((op == '+' || op == '-') && textAndWhole && a.type != SqlType::BigInt && b.type != SqlType::BigInt)
        return Of(SqlType::Int, 4);
    return std::nullopt;
}

std::optional<Column> FunctionType(const std::string& name, const std::vector<OperandType>& operands) {
    auto operand = [&](size_t i) { return i < operands.size() ? operands[i] : OperandType{}; };
    if (name == "ISNULL") {  // the first operand's type; a NULL first takes the second's
        if (operands.size() != 2) return std::nullopt;
        return operands[0].null ? CommonTypeOf({operands[1]}) : operand(0).type;
    }
    if (name == "COALESCE") return CommonTypeOf(operands);
    if (name == "IIF") return CommonTypeOf({operand(1), operand(2)});
    if (name == "NULLIF") return operand(0).null ? std::nullopt : operand(0).type;
    if (name == "LEN" || name == "DATALENGTH") {
        const std::optional<Column> t = operand(0).type;
        if (!t) return std::nullopt;
        return t->length == kMaxLength ? Of(SqlType::BigInt, 8) : Of(SqlType::Int, 4);
    }
    if (name == "CHARINDEX" || name == "PATINDEX" || name == "ASCII" || name == "UNICODE" || name == "ISNUMERIC" ||
        name == "DATEDIFF" || name == "DATEPART" || name == "YEAR" || name == "MONTH" || name == "DAY" ||
        name == "OBJECT_ID")
        return Of(SqlType::Int, 4);
    if (name == "GETDATE" || name == "GETUTCDATE") return Of(SqlType::DateTime, 8);
    if (name == "SYSDATETIME") return Of(SqlType::DateTime2, 8, 18, 7);
    if (name == "SYSDATETIMEOFFSET") return Of(SqlType::DateTimeOffset, 10, 18, 7);
    if (name == "DATEADD") {  // the date's own type; a text is taken as a datetime
        const std::optional<Column> t = operand(2).type;
        if (!t) return std::nullopt;
        if (IsCharacter(t->type)) return Of(SqlType::DateTime, 8);
        const bool dated = t->type == SqlType::DateTime || t->type == SqlType::Date || t->type == SqlType::DateTime2 ||
                           t->type == SqlType::Time || t->type == SqlType::DateTimeOffset;
        if (!dated) return std::nullopt;
        Column c = *t;
        c.name.clear();
        return c;
    }
    if (name == "UPPER" || name == "LOWER" || name == "LTRIM" || name == "RTRIM" || name == "TRIM" ||
        name == "REVERSE" || name == "LEFT" || name == "RIGHT")
        return TextOf(operand(0));
    if (name == "SUBSTRING") {
        const std::optional<Column> t = operand(0).type;
        if (t && IsBytes(t->type)) return Of(SqlType::VarBinary, t->length);
        return TextOf(operand(0));
    }
    return std::nullopt;
}

}  // namespace standin
