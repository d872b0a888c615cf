// Data types as statements name them, and the conversions of CAST and
// CONVERT between them.
#include <algorithm>
#include <cstdlib>

#include "standin/sql/sql_parser.h"
#include "standin/text.h"

namespace standin {

namespace {

struct TypeWord {
    const char* word;
    SqlType type;
    int length;  // the length when none is given; 0: the caller's default
};

const TypeWord kTypeWords[] = {
    {"INT", SqlType::Int, 4},
    {"BIGINT", SqlType::Int, 4},
    {"SMALLINT", SqlType::SmallInt, 2},
    {"TINYINT", SqlType::TinyInt, 1},
    {"BIT", SqlType::TinyInt, 1},
    {"CHAR", SqlType::Char, 0},
    {"VARCHAR", SqlType::VarChar, 0},
    {"TEXT", SqlType::VarChar, 8000},
    {"NCHAR", SqlType::NChar, 0},
    {"NVARCHAR", SqlType::NVarChar, 0},
    {"NTEXT", SqlType::NVarChar, 4000},
    {"SYSNAME", SqlType::NVarChar, 128},
    {"BINARY", SqlType::VarBinary, 0},
    {"VARBINARY", SqlType::VarBinary, 0},
    {"IMAGE", SqlType::VarBinary, 8000},
    {"UNIQUEIDENTIFIER", SqlType::NVarChar, 36},
};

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

std::string Truncated(const std::string& text, const Column& type) {
    const bool national = type.type == SqlType::NVarChar || type.type == SqlType::NChar;
    std::string t = national ? text : AsVarchar(text);
    const auto length = static_cast<size_t>(type.length);
    if (Utf16Length(t) <= length) return t;
    std::u16string w = Utf8ToUtf16(t);
    w.resize(length);
    std::string bytes;
    for (char16_t ch : w) {
        bytes += static_cast<char>(ch & 0xFF);
        bytes += static_cast<char>(ch >> 8);
    }
    return Utf16leToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

[[noreturn]] void ConversionFailed(const Value& v, const Column& type) {
    throw MakeError(245, 16, 1,
                    "Conversion failed when converting the " + ValueTypeName(v) + " value '" + ValueText(v) +
                        "' to data type " + TypeName(type) + ".");
}

}  // namespace

std::string TypeName(const Column& type) {
    switch (type.type) {
        case SqlType::Int: return "int";
        case SqlType::SmallInt: return "smallint";
        case SqlType::TinyInt: return "tinyint";
        case SqlType::VarChar: return "varchar";
        case SqlType::NVarChar: return "nvarchar";
        case SqlType::NChar: return "nchar";
        case SqlType::Char: return "char";
        case SqlType::DateTime: return "datetime";
        case SqlType::VarBinary: return "varbinary";
    }
    return "int";
}

std::string ValueTypeName(const Value& v) {
    if (v.binary) return "varbinary";
    if (v.isNumber) return "int";
    return v.national ? "nvarchar" : "varchar";
}

Column Parser::typeName(int defaultLength) {
    std::vector<std::string> parts = objectName();
    const std::string word = UpperAscii(parts.back());
    Column c{"", SqlType::NVarChar, 4000};
    bool known = false;
    for (const TypeWord& t : kTypeWords) {
        if (word == t.word) {
            c.type = t.type;
            c.length = t.length == 0 ? defaultLength : t.length;
            known = true;
        }
    }
    if (acceptSymbol("(")) {
        if (acceptWord("MAX")) {
            c.length = c.type == SqlType::NVarChar || c.type == SqlType::NChar ? 4000 : 8000;
        } else if (peek().kind == TokenKind::Number) {
            // NOLINTNEXTLINE(cert-err34-c): a Number token is digits
            const int n = std::atoi(next().text.c_str());
            if (known && c.type != SqlType::Int && c.type != SqlType::SmallInt && c.type != SqlType::TinyInt) {
                c.length = std::max(1, std::min(n, c.type == SqlType::NVarChar || c.type == SqlType::NChar ? 4000 : 8000));
            }
            if (acceptSymbol(",")) next();  // a scale
        } else {
            // xml ([CONTENT | DOCUMENT] schema collection)
            if (!acceptWord("CONTENT")) acceptWord("DOCUMENT");
            objectName();
        }
        expectSymbol(")");
    }
    return c;
}

Value CastValue(const Value& v, const Column& type, int style) {
    if (v.null) return v;
    switch (type.type) {
        case SqlType::Int:
        case SqlType::SmallInt:
        case SqlType::TinyInt: {
            if (v.isNumber) return v;
            if (v.binary) {
                int64_t n = 0;
                const size_t from = v.text.size() > 8 ? v.text.size() - 8 : 0;
                for (size_t i = from; i < v.text.size(); ++i) n = (n << 8) | static_cast<unsigned char>(v.text[i]);
                return IntValue(type.type == SqlType::Int ? static_cast<int32_t>(n) : n);
            }
            std::string t = ValueText(v);
            while (!t.empty() && t.back() == ' ') t.pop_back();
            const size_t lead = t.find_first_not_of(' ');
            t = lead == std::string::npos ? "" : t.substr(lead);
            if (t.empty()) return IntValue(0);
            char* end = nullptr;
            const long long n = std::strtoll(t.c_str(), &end, 10);
            if (*end == '.' && end != t.c_str()) {
                // a decimal value, held as its text, loses its fraction
                char* rest = end + 1;
                while (*rest >= '0' && *rest <= '9') ++rest;
                if (*rest == '\0') return IntValue(n);
            }
            if (*end != '\0' || end == t.c_str()) ConversionFailed(v, type);
            return IntValue(n);
        }
        case SqlType::VarBinary: {
            std::string bytes;
            if (v.binary) {
                bytes = v.text;
            } else if (v.isNumber) {
                for (int k = 3; k >= 0; --k) bytes += static_cast<char>((static_cast<uint64_t>(v.number) >> (8 * k)) & 0xFF);
            } else if (style == 1 || style == 2) {
                if (!FromHex(v.text, style == 1, bytes)) ConversionFailed(v, type);
            } else if (v.national) {
                for (char16_t ch : Utf8ToUtf16(v.text)) {
                    bytes += static_cast<char>(ch & 0xFF);
                    bytes += static_cast<char>(ch >> 8);
                }
            } else {
                bytes = Utf8ToCp1252(v.text);
            }
            if (bytes.size() > static_cast<size_t>(type.length)) bytes.resize(static_cast<size_t>(type.length));
            return BinaryValue(bytes);
        }
        default: break;
    }
    const bool national = type.type == SqlType::NVarChar || type.type == SqlType::NChar;
    std::string text;
    if (v.binary) {
        if (style == 1 || style == 2) {
            text = (style == 1 ? "0x" : "") + Hex(v.text);
        } else if (national) {
            text = Utf16leToUtf8(reinterpret_cast<const uint8_t*>(v.text.data()), v.text.size() & ~size_t{1});
        } else {
            text = Cp1252ToUtf8(v.text);
        }
    } else {
        text = ValueText(v);
    }
    if (type.type == SqlType::DateTime) return TextValue(text);
    Value out = TextValue(Truncated(text, type));
    out.national = national;
    return out;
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
