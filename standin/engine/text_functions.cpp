#include "standin/engine/text_functions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "standin/text.h"

namespace standin {

namespace {

// Texts as the functions count them: in UTF-16 units.
std::u16string Units(const Value& v) { return Utf8ToUtf16(ValueText(v)); }

std::string Text(const std::u16string& units) {
    std::string bytes;
    for (char16_t ch : units) {
        bytes += static_cast<char>(ch & 0xFF);
        bytes += static_cast<char>(ch >> 8);
    }
    return Utf16leToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A text result that keeps its argument's kind (nvarchar stays nvarchar).
Value Like(const Value& model, std::string text) {
    Value v = TextValue(std::move(text));
    v.national = model.national;
    return v;
}

int64_t Whole(const Value& v) { return v.isNumber ? v.number : std::strtoll(ValueText(v).c_str(), nullptr, 10); }

// Finds the text case-free, as the collation compares; npos when absent.
size_t Find(const std::u16string& in, const std::u16string& what, size_t from) {
    const std::u16string a = Utf8ToUtf16(UpperText(Text(in)));
    const std::u16string b = Utf8ToUtf16(UpperText(Text(what)));
    return a.find(b, from);
}

std::string NewId() {
    static std::mt19937_64 random{std::random_device{}()};
    const uint64_t a = random();
    const uint64_t b = random();
    char buf[40];
    (void)std::snprintf(buf, sizeof buf, "%08X-%04X-4%03X-%04X-%012llX", static_cast<unsigned>(a >> 32),
                        static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFF),
                        static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3FFF)),
                        static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
    return buf;
}

}  // namespace

std::optional<Value> TextFunction(const std::string& name, const std::vector<Value>& args) {
    auto arg = [&](size_t i) { return i < args.size() ? args[i] : NullValue(); };
    if (name == "NEWID" || name == "NEWSEQUENTIALID") return TextValue(NewId());
    if (name == "CONCAT") {
        std::string out;
        bool national = false;
        for (const Value& v : args) {
            out += ValueText(v);
            national = national || v.national;
        }
        Value v = TextValue(out);
        v.national = national;
        return v;
    }
    if (name == "NULLIF")
        return !arg(0).null && !arg(1).null && CompareValues(arg(0), arg(1)) == 0 ? NullValue() : arg(0);
    if (name == "IIF") return Truthy(arg(0)) ? arg(1) : arg(2);
    // the rest give NULL for a NULL first argument
    if (name == "REPLACE" || name == "SUBSTRING" || name == "LEFT" || name == "RIGHT" || name == "CHARINDEX" ||
        name == "PATINDEX" || name == "REPLICATE" || name == "STUFF" || name == "REVERSE" || name == "QUOTENAME" ||
        name == "SPACE" || name == "CHAR" || name == "NCHAR" || name == "ASCII" || name == "UNICODE" || name == "STR" ||
        name == "DATALENGTH" || name == "ABS" || name == "SIGN" || name == "FLOOR" || name == "CEILING" ||
        name == "TRIM" || name == "ISNUMERIC") {
        const Value a = arg(0);
        if (name == "ISNUMERIC") {
            if (a.null) return IntValue(0);
            const std::string t = ValueText(a);
            char* end = nullptr;
            (void)std::strtod(t.c_str(), &end);
            return IntValue(!t.empty() && *end == '\0' ? 1 : 0);
        }
        if (a.null) return NullValue();
        const std::u16string u = Units(a);
        if (name == "REPLACE") {
            if (arg(1).null || arg(2).null) return NullValue();
            const std::u16string what = Units(arg(1));
            const std::u16string with = Units(arg(2));
            if (what.empty()) return a;
            std::u16string out;
            size_t at = 0;
            for (size_t hit = Find(u, what, 0); hit != std::u16string::npos; hit = Find(u, what, at)) {
                out += u.substr(at, hit - at) + with;
                at = hit + what.size();
            }
            out += u.substr(at);
            Value v = Like(a, Text(out));
            v.national = a.national || arg(1).national || arg(2).national;
            return v;
        }
        if (name == "SUBSTRING") {
            const int64_t start = Whole(arg(1));
            const int64_t length = Whole(arg(2));
            if (length < 0)
                throw MakeError(537, 16, 1, "Invalid length parameter passed to the LEFT or SUBSTRING function.");
            const int64_t from = std::max<int64_t>(start, 1);
            const int64_t to = std::min<int64_t>(start + length, static_cast<int64_t>(u.size()) + 1);
            if (a.kind == ValueKind::Binary) {
                const int64_t last = std::min<int64_t>(start + length, static_cast<int64_t>(a.text.size()) + 1);
                return BinaryValue(
                    last > from ? a.text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(last - from)) : "");
            }
            return Like(a,
                        to > from ? Text(u.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from))) : "");
        }
        if (name == "LEFT" || name == "RIGHT") {
            const int64_t n = Whole(arg(1));
            if (n < 0) throw MakeError(536, 16, 1, "Invalid length parameter passed to the " + name + " function.");
            const size_t k = std::min(u.size(), static_cast<size_t>(n));
            return Like(a, Text(name == "LEFT" ? u.substr(0, k) : u.substr(u.size() - k)));
        }
        if (name == "CHARINDEX") {
            // CHARINDEX (what, in [, start])
            if (arg(1).null) return NullValue();
            const int64_t start = std::max<int64_t>(args.size() > 2 ? Whole(arg(2)) : 1, 1);
            const size_t hit = Find(Units(arg(1)), u, static_cast<size_t>(start - 1));
            return IntValue(hit == std::u16string::npos ? 0 : static_cast<int64_t>(hit) + 1);
        }
        if (name == "PATINDEX") {
            // PATINDEX (pattern, text): where the pattern, its outer % set aside, first matches
            if (arg(1).null) return NullValue();
            const std::u16string in = Units(arg(1));
            std::u16string core = u;
            const bool anyStart = !core.empty() && core.front() == u'%';
            if (anyStart) core.erase(0, 1);
            const bool anyEnd = !core.empty() && core.back() == u'%';
            if (anyEnd) core.pop_back();
            for (size_t i = 0; i <= (anyStart ? in.size() : 0); ++i) {
                for (size_t j = anyEnd ? i : in.size(); j <= in.size(); ++j) {
                    if (LikeMatch(Text(in.substr(i, j - i)), Text(core))) return IntValue(static_cast<int64_t>(i) + 1);
                }
            }
            return IntValue(0);
        }
        if (name == "REPLICATE") {
            std::u16string out;
            for (int64_t i = 0; i < Whole(arg(1)) && out.size() < 8000; ++i) out += u;
            return Like(a, Text(out));
        }
        if (name == "STUFF") {
            // STUFF (text, start, length, replacement)
            const int64_t start = Whole(arg(1));
            const int64_t length = Whole(arg(2));
            if (start < 1 || start > static_cast<int64_t>(u.size()) || length < 0) return NullValue();
            std::u16string out = u;
            out.replace(static_cast<size_t>(start - 1), static_cast<size_t>(length), Units(arg(3)));
            return Like(a, Text(out));
        }
        if (name == "REVERSE") return Like(a, Text(std::u16string(u.rbegin(), u.rend())));
        if (name == "TRIM") {
            std::string t = ValueText(a);
            t.erase(0, std::min(t.find_first_not_of(' '), t.size()));
            while (!t.empty() && t.back() == ' ') t.pop_back();
            return Like(a, t);
        }
        if (name == "QUOTENAME") {
            // QUOTENAME (text [, quote]): NULL beyond 128 characters
            const std::string q = args.size() > 1 ? ValueText(arg(1)) : "[";
            if (u.size() > 128 || q.size() != 1 || std::string("[]\"'()<>{}`").find(q[0]) == std::string::npos)
                return NullValue();
            const char open = q[0] == ']' ? '[' : q[0] == ')' ? '(' : q[0] == '>' ? '<' : q[0] == '}' ? '{' : q[0];
            const char close = open == '[' ? ']' : open == '(' ? ')' : open == '<' ? '>' : open == '{' ? '}' : open;
            std::string out(1, open);
            for (char c : ValueText(a)) {
                out += c;
                if (c == close) out += c;
            }
            Value v = TextValue(out + close);
            v.national = true;
            return v;
        }
        if (name == "SPACE")
            return TextValue(std::string(static_cast<size_t>(std::clamp<int64_t>(Whole(a), 0, 8000)), ' '));
        if (name == "CHAR" || name == "NCHAR") {
            const int64_t code = Whole(a);
            if (code < 0 || code > (name == "CHAR" ? 255 : 0xFFFF)) return NullValue();
            const std::u16string one(1, static_cast<char16_t>(code));
            Value v = TextValue(name == "CHAR" ? Cp1252ToUtf8(std::string(1, static_cast<char>(code))) : Text(one));
            v.national = name == "NCHAR";
            return v;
        }
        if (name == "ASCII")
            return u.empty() ? NullValue()
                             : IntValue(static_cast<unsigned char>(Utf8ToCp1252(Text(u.substr(0, 1)))[0]));
        if (name == "UNICODE") return u.empty() ? NullValue() : IntValue(u[0]);
        if (name == "STR") {
            char buf[64];
            (void)std::snprintf(buf, sizeof buf, "%10lld", static_cast<long long>(Whole(a)));
            return TextValue(buf);
        }
        if (name == "DATALENGTH") {
            if (a.kind == ValueKind::Binary) return IntValue(static_cast<int64_t>(a.text.size()));
            if (a.isNumber) return IntValue(4);
            return IntValue(static_cast<int64_t>(a.national ? u.size() * 2 : Utf8ToCp1252(a.text).size()));
        }
        const int64_t n = Whole(a);
        if (name == "ABS") return IntValue(n < 0 ? -n : n);
        if (name == "SIGN") return IntValue(n > 0 ? 1 : n < 0 ? -1 : 0);
        return IntValue(n);  // FLOOR and CEILING of a whole number
    }
    return std::nullopt;
}

}  // namespace standin
