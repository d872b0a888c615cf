// Data types as statements name them, and the conversions of CAST and
// CONVERT between them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "standin/engine/calendar.h"
#include "standin/engine/conversions.h"
#include "standin/sql/sql_parser.h"
#include "standin/text.h"

namespace standin {

namespace {

std::string Hex(const std::string& bytes) {
    static const char* const kDigits = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// The bytes of a hexadecimal text ("0x..." with style 1, bare with 2); false
// when it is none.
bool FromHex(const std::string& text, bool prefixed, std::string& out) {
    size_t at = 0;
    if (prefixed) {
        if (text.size() < 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
        at = 2;
    }
    if ((text.size() - at) % 2 != 0) return false;
    for (; at < text.size(); at += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(at, 2);
        const long b = std::strtol(pair.c_str(), &end, 16);
        if (*end != '\0') return false;
        out += static_cast<char>(b);
    }
    return true;
}

bool IsText(SqlType t) {
    return t == SqlType::VarChar || t == SqlType::Char || t == SqlType::NVarChar || t == SqlType::NChar;
}
bool IsBinary(SqlType t) { return t == SqlType::VarBinary || t == SqlType::Binary; }

// Cut to the type's length, as an explicit conversion cuts.
Value Cut(Value v, const Column& type) {
    if (type.length <= 0 || v.null) return v;
    const auto length = static_cast<size_t>(type.length);
    if (v.kind == ValueKind::Binary) {
        if (v.text.size() > length) v.text.resize(length);
        return v;
    }
    if (Utf16Length(v.text) <= length) return v;
    std::u16string w = Utf8ToUtf16(v.text);
    w.resize(length);
    std::string bytes;
    for (char16_t ch : w) {
        bytes += static_cast<char>(ch & 0xFF);
        bytes += static_cast<char>(ch >> 8);
    }
    v.text = Utf16leToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return v;
}

// A date or time in one of CONVERT's styles; nothing for a style it does
// not know here (the default text then stands).
std::optional<std::string> DateStyle(const Value& v, int style) {
    const CivilDate c = CivilFromDays(v.number);
    const int64_t seconds = v.ticks / kTicksPerSecond;
    const int64_t ms = v.ticks / (kTicksPerSecond / 1000) % 1000;
    char buf[40];
    const int y = c.year;
    const int m = c.month;
    const int d = c.day;
    const int hh = static_cast<int>(seconds / 3600);
    const int mi = static_cast<int>(seconds / 60 % 60);
    const int ss = static_cast<int>(seconds % 60);
    switch (style) {
        case 101: (void)std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", m, d, y); break;
        case 102: (void)std::snprintf(buf, sizeof buf, "%04d.%02d.%02d", y, m, d); break;
        case 103: (void)std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d, m, y); break;
        case 104: (void)std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d, m, y); break;
        case 108: (void)std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hh, mi, ss); break;
        case 112: (void)std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d); break;
        case 23: (void)std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d); break;
        case 20:
        case 120: (void)std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, hh, mi, ss); break;
        case 21:
        case 121:
            (void)std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, m, d, hh, mi, ss,
                                static_cast<int>(ms));
            break;
        case 126:
            (void)std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", y, m, d, hh, mi, ss,
                                static_cast<int>(ms));
            break;
        default: return std::nullopt;
    }
    return std::string(buf);
}

}  // namespace

Column Parser::typeName(int defaultLength) {
    const std::vector<std::string> parts = objectName();
    const std::string word = UpperAscii(parts.back());
    std::vector<int> numbers;
    bool max = false;
    bool sized = false;
    if (acceptSymbol("(")) {
        sized = true;
        if (acceptWord("MAX")) {
            max = true;
        } else if (peek().kind == TokenKind::Number) {
            do {
                // NOLINTNEXTLINE(cert-err34-c): a Number token is digits
                numbers.push_back(std::atoi(next().text.c_str()));
            } while (acceptSymbol(","));
        } else {
            // xml ([CONTENT | DOCUMENT] schema collection)
            if (!acceptWord("CONTENT")) acceptWord("DOCUMENT");
            objectName();
        }
        expectSymbol(")");
    }
    // the types the stand-in does not know are held as text
    std::optional<Column> c = NamedType(word, numbers, max);
    if (!c) return Column{"", SqlType::NVarChar, 4000};
    if (!sized && (IsText(c->type) || IsBinary(c->type))) c->length = defaultLength;
    return *c;
}

Value CastValue(const Value& v, const Column& type, int style) {
    if (v.null) return v;
    const bool binary = v.kind == ValueKind::Binary;
    // what only an explicit conversion does: between binary and text
    if (binary && IsText(type.type)) {
        const bool national = type.type == SqlType::NVarChar || type.type == SqlType::NChar;
        std::string text;
        if (style == 1 || style == 2) {
            text = (style == 1 ? "0x" : "") + Hex(v.text);
        } else if (national) {
            text = Utf16leToUtf8(reinterpret_cast<const uint8_t*>(v.text.data()), v.text.size() & ~size_t{1});
        } else {
            text = Cp1252ToUtf8(v.text);
        }
        Value out = TextValue(text);
        out.national = national;
        return Cut(out, type);
    }
    if (!binary && !v.isNumber && v.kind == ValueKind::Plain && IsBinary(type.type)) {
        std::string bytes;
        if (style == 1 || style == 2) {
            if (!FromHex(v.text, style == 1, bytes)) {
                throw MakeError(
                    8114, 16, 5,
                    std::string("Error converting data type ") + ValueTypeName(v) + " to " + TypeName(type.type) + ".");
            }
        } else if (v.national) {
            for (char16_t ch : Utf8ToUtf16(v.text)) {
                bytes += static_cast<char>(ch & 0xFF);
                bytes += static_cast<char>(ch >> 8);
            }
        } else {
            bytes = Utf8ToCp1252(v.text);
        }
        return Cut(BinaryValue(bytes), type);
    }
    if (v.kind == ValueKind::Money && IsText(type.type) && (style == 1 || style == 2)) {
        Value out = TextValue(MoneyText(v.number, style));
        out.national = type.type == SqlType::NVarChar || type.type == SqlType::NChar;
        return Cut(out, type);
    }
    const bool dated = v.kind == ValueKind::DateTime || v.kind == ValueKind::Date || v.kind == ValueKind::DateTime2;
    if (dated && IsText(type.type) && style >= 0) {
        if (const std::optional<std::string> text = DateStyle(v, style)) {
            Value out = TextValue(*text);
            out.national = type.type == SqlType::NVarChar || type.type == SqlType::NChar;
            return Cut(out, type);
        }
    }
    if (IsText(type.type) || IsBinary(type.type)) {
        Column unbounded = type;
        unbounded.length = kMaxLength;  // padded or cut to the length below
        return Cut(ConvertValue(v, type.type == SqlType::Char || type.type == SqlType::NChar ? type : unbounded), type);
    }
    return ConvertValue(v, type);
}

Value ParameterValue(const Value& v, const Column& type) {
    const bool text = v.kind == ValueKind::Plain && !v.isNumber;
    try {
        if (text && IsBinary(type.type)) return ConvertValue(v, type);  // 257: not implicitly
        return CastValue(v, type);
    } catch (const SqlError& e) {
        static const int kUnread[] = {235, 241, 245, 8114, 8169};
        if (!text || std::find(std::begin(kUnread), std::end(kUnread), e.messages[0].number) == std::end(kUnread))
            throw;
        throw MakeError(
            8114, 16, 1,
            std::string("Error converting data type ") + ValueTypeName(v) + " to " + TypeName(type.type) + ".");
    }
}

bool LikeMatch(const std::string& text, const std::string& pattern, int escape) {
    const std::u16string t = Utf8ToUtf16(UpperText(text));
    const std::u16string p = Utf8ToUtf16(UpperText(pattern));
    // positions of the text that the pattern so far can reach
    std::vector<bool> at(t.size() + 1, false);
    at[0] = true;
    for (size_t i = 0; i < p.size(); ++i) {
        std::vector<bool> nextAt(t.size() + 1, false);
        if (p[i] == u'%') {
            bool reach = false;
            for (size_t k = 0; k <= t.size(); ++k) {
                reach = reach || at[k];
                nextAt[k] = reach;
            }
            at = nextAt;
            continue;
        }
        // what one text character must be: any (_), a set, or the character itself
        std::u16string set;
        bool any = false;
        bool negated = false;
        if (escape >= 0 && p[i] == static_cast<char16_t>(escape) && i + 1 < p.size()) {
            set = p.substr(++i, 1);
        } else if (p[i] == u'_') {
            any = true;
        } else if (p[i] == u'[' && p.find(u']', i + 1) != std::u16string::npos) {
            const size_t close = p.find(u']', i + 1);
            std::u16string inside = p.substr(i + 1, close - i - 1);
            if (!inside.empty() && inside[0] == u'^') {
                negated = true;
                inside.erase(0, 1);
            }
            for (size_t k = 0; k < inside.size(); ++k) {
                if (k + 2 < inside.size() && inside[k + 1] == u'-') {
                    for (char16_t ch = inside[k]; ch <= inside[k + 2]; ++ch) set += ch;
                    k += 2;
                } else {
                    set += inside[k];
                }
            }
            i = close;
        } else {
            set = p.substr(i, 1);
        }
        for (size_t k = 0; k < t.size(); ++k) {
            if (!at[k]) continue;
            const bool in = any || (set.find(t[k]) != std::u16string::npos) != negated;
            if (in) nextAt[k + 1] = true;
        }
        at = nextAt;
    }
    // trailing blanks of the text do not count
    size_t end = t.size();
    while (true) {
        if (at[end]) return true;
        if (end == 0 || t[end - 1] != u' ') return false;
        --end;
    }
}

}  // namespace standin
