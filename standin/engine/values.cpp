#include "standin/engine/values.h"

#include <cstdio>
#include <string>

#include "standin/engine/calendar.h"

namespace standin {

Value DecimalValue(const std::string& text) {
    Value v;
    v.null = false;
    v.kind = ValueKind::Decimal;
    const bool negative = !text.empty() && text[0] == '-';
    const std::string body = text.substr(negative || (!text.empty() && text[0] == '+') ? 1 : 0);
    const size_t point = body.find('.');
    std::string whole = body.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : body.substr(point + 1);
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.empty()) whole = "0";
    const bool zero = whole == "0" && fraction.find_first_not_of('0') == std::string::npos;
    v.text = (negative && !zero ? "-" : "") + whole + (fraction.empty() ? "" : "." + fraction);
    v.scale = static_cast<int>(fraction.size());
    return v;
}

Value MoneyValue(int64_t tenThousandths) {
    Value v;
    v.null = false;
    v.kind = ValueKind::Money;
    v.number = tenThousandths;
    v.scale = 4;
    return v;
}

Value FloatValue(double real) {
    Value v;
    v.null = false;
    v.kind = ValueKind::Float;
    v.real = real;
    return v;
}

Value BinaryValue(std::string bytes) {
    Value v = TextValue(std::move(bytes));
    v.kind = ValueKind::Binary;
    return v;
}

Value GuidValue(std::string bytes) {
    Value v = TextValue(std::move(bytes));
    v.kind = ValueKind::Guid;
    return v;
}

Value DateTimeValue(ValueKind kind, int64_t days, int64_t ticks, int scale) {
    Value v;
    v.null = false;
    v.kind = kind;
    v.number = days;
    v.ticks = ticks;
    v.scale = scale;
    return v;
}

Value DateTimeOffsetValue(int64_t days, int64_t ticks, int scale, int offset) {
    Value v = DateTimeValue(ValueKind::DateTimeOffset, days, ticks, scale);
    v.offset = offset;
    return v;
}

Value DateTimeFromSeconds1900(long long seconds) {
    return DateTimeValue(ValueKind::DateTime, kDays1900 + seconds / 86400, (seconds % 86400) * kTicksPerSecond);
}

namespace {

std::string TwoDigits(int64_t n) {
    char buf[8];
    (void)std::snprintf(buf, sizeof buf, "%02d", static_cast<int>(n % 100));
    return buf;
}

std::string IsoDate(int64_t days) {
    const CivilDate d = CivilFromDays(days);
    char buf[16];
    (void)std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

// "Jan  2 2024  3:04AM", the default style of a datetime made text.
std::string DefaultStyle(const Value& v) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const CivilDate d = CivilFromDays(v.number);
    const int64_t minutes = v.ticks / (60 * kTicksPerSecond);
    const int64_t hour = minutes / 60;
    char buf[32];
    (void)std::snprintf(buf, sizeof buf, "%s %2d %d %2d:%s%s", kMonths[d.month - 1], d.day, d.year,
                        static_cast<int>(hour % 12 == 0 ? 12 : hour % 12), TwoDigits(minutes % 60).c_str(),
                        hour < 12 ? "AM" : "PM");
    return buf;
}

// "03:04:05.1234567", with as many digits of the fraction as the scale.
std::string TimeOfDay(int64_t ticks, int scale) {
    const int64_t seconds = ticks / kTicksPerSecond;
    std::string out = TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" + TwoDigits(seconds % 60);
    if (scale > 0) {
        char fraction[16];
        (void)std::snprintf(fraction, sizeof fraction, "%07d", static_cast<int>(ticks % kTicksPerSecond));
        out += "." + std::string(fraction, static_cast<size_t>(scale));
    }
    return out;
}

// Up to six digits, the exponent in three ("1.23457e+006"), as SQL Server
// makes a float text.
std::string FloatText(double real) {
    char buf[32];
    (void)std::snprintf(buf, sizeof buf, "%g", real);
    std::string s = buf;
    const size_t e = s.find('e');
    if (e != std::string::npos && s.size() - e == 4) s.insert(e + 2, "0");
    return s;
}

// "+01:00", "-05:30".
std::string OffsetText(int minutes) {
    const int magnitude = minutes < 0 ? -minutes : minutes;
    return std::string(minutes < 0 ? "-" : "+") + TwoDigits(magnitude / 60) + ":" + TwoDigits(magnitude % 60);
}

std::string GuidText(const std::string& b) {
    // the first three groups are stored little-endian
    static const int kOrder[] = {3, 2, 1, 0, -1, 5, 4, -1, 7, 6, -1, 8, 9, -1, 10, 11, 12, 13, 14, 15};
    std::string out;
    for (const int i : kOrder) {
        if (i < 0) {
            out += '-';
            continue;
        }
        char buf[4];
        (void)std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(b[static_cast<size_t>(i)]));
        out += buf;
    }
    return out;
}

}  // namespace

std::string MoneyText(int64_t tenThousandths, int style) {
    const bool negative = tenThousandths < 0;
    uint64_t m = negative ? 0 - static_cast<uint64_t>(tenThousandths) : static_cast<uint64_t>(tenThousandths);
    if (style != 2) m = (m + 50) / 100;  // two places, rounded half away from zero
    const uint64_t places = style == 2 ? 10000 : 100;
    std::string whole = std::to_string(m / places);
    if (style == 1) {
        for (size_t at = whole.size(); at > 3; at -= 3) whole.insert(at - 3, ",");
    }
    char fraction[8];
    (void)std::snprintf(fraction, sizeof fraction, style == 2 ? ".%04llu" : ".%02llu",
                        static_cast<unsigned long long>(m % places));
    return (negative && m != 0 ? "-" : "") + whole + fraction;
}

std::string ValueAsText(const Value& v) {
    if (v.null) return "";
    switch (v.kind) {
        case ValueKind::Plain: return v.isNumber ? std::to_string(v.number) : v.text;
        case ValueKind::Decimal:
        case ValueKind::Binary: return v.text;
        case ValueKind::Float: return FloatText(v.real);
        case ValueKind::DateTime: return DefaultStyle(v);
        case ValueKind::Date: return IsoDate(v.number);
        case ValueKind::Money: return MoneyText(v.number, 0);
        case ValueKind::DateTime2: return IsoDate(v.number) + " " + TimeOfDay(v.ticks, v.scale);
        case ValueKind::Time: return TimeOfDay(v.ticks, v.scale);
        case ValueKind::DateTimeOffset:
            return IsoDate(v.number) + " " + TimeOfDay(v.ticks, v.scale) + " " + OffsetText(v.offset);
        case ValueKind::Guid: return v.text.size() == 16 ? GuidText(v.text) : v.text;
    }
    return v.text;
}

}  // namespace standin
