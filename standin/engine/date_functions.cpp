#include "standin/engine/date_functions.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "standin/engine/calendar.h"
#include "standin/engine/conversions.h"
#include "standin/text.h"

namespace standin {

namespace {

enum class Part { Year, Quarter, Month, DayOfYear, Day, Week, Weekday, Hour, Minute, Second, Millisecond };

Part PartOf(const Value& v, const std::string& function) {
    static const struct {
        const char* names;  // each between blanks
        Part part;
    } kParts[] = {{" YEAR YY YYYY ", Part::Year},
                  {" QUARTER QQ Q ", Part::Quarter},
                  {" MONTH MM M ", Part::Month},
                  {" DAYOFYEAR DY Y ", Part::DayOfYear},
                  {" DAY DD D ", Part::Day},
                  {" WEEK WK WW ", Part::Week},
                  {" WEEKDAY DW W ", Part::Weekday},
                  {" HOUR HH ", Part::Hour},
                  {" MINUTE MI N ", Part::Minute},
                  {" SECOND SS S ", Part::Second},
                  {" MILLISECOND MS ", Part::Millisecond}};
    const std::string word = " " + UpperAscii(ValueText(v)) + " ";
    for (const auto& p : kParts) {
        if (std::string(p.names).find(word) != std::string::npos) return p.part;
    }
    throw MakeError(155, 15, 1, "'" + ValueText(v) + "' is not a recognized " + LowerAscii(function) + " option.");
}

// A date argument: a date or time value, or text read as a datetime.
Value AsDate(const Value& v) {
    if (v.kind == ValueKind::DateTime || v.kind == ValueKind::Date || v.kind == ValueKind::DateTime2 ||
        v.kind == ValueKind::Time || v.kind == ValueKind::DateTimeOffset)
        return v;
    return ConvertValue(v, Column{"", SqlType::DateTime, 8});
}

// DATEADD's number, an int
int64_t Whole(const Value& v) { return ConvertValue(v, Column{"", SqlType::Int, 4}).number; }

bool Digits(const std::string& text, std::initializer_list<size_t> at) {
    return std::all_of(at.begin(), at.end(),
                       [&](size_t i) { return std::isdigit(static_cast<unsigned char>(text[i])) != 0; });
}

// The offset TODATETIMEOFFSET and SWITCHOFFSET are given: "+01:00" or
// minutes, to 14 hours either way; 9812 for any other.
int OffsetOf(const Value& v, const std::string& function) {
    const std::string text = ValueText(v);
    int64_t minutes = 1 << 30;
    if (v.isNumber) {
        minutes = v.number;
    } else if (v.kind == ValueKind::Plain && text.size() == 6 && (text[0] == '+' || text[0] == '-') && text[3] == ':' &&
               Digits(text, {1, 2, 4, 5})) {
        const int64_t hours = (text[1] - '0') * 10 + (text[2] - '0');
        const int64_t rest = (text[4] - '0') * 10 + (text[5] - '0');
        if (rest < 60) minutes = (hours * 60 + rest) * (text[0] == '-' ? -1 : 1);
    }
    if (minutes < int64_t{-14} * 60 || minutes > int64_t{14} * 60)
        throw MakeError(9812, 16, 1,
                        "The timezone provided to builtin function " + LowerAscii(function) + " is invalid.");
    return static_cast<int>(minutes);
}

// The local date and time `utc` (ticks since 0001-01-01) makes at the
// offset; 9813 where it or its instant leaves the years 1 to 9999.
Value AtOffset(int64_t local, int64_t utc, int scale, int offset, const std::string& function) {
    const int64_t end = kDays10000 * kTicksPerDay;
    if (local < 0 || local >= end || utc < 0 || utc >= end) {
        throw MakeError(9813, 16, 1,
                        "The timezone provided to builtin function " + LowerAscii(function) +
                            " would cause the datetimeoffset to overflow the range of valid date range in either UTC "
                            "or local time.");
    }
    return DateTimeOffsetValue(local / kTicksPerDay, local % kTicksPerDay, scale, offset);
}

constexpr int64_t kTicksPerMs = kTicksPerSecond / 1000;
constexpr int64_t kTicksPerHour = 3600 * kTicksPerSecond;
constexpr int64_t kTicksPerMinute = 60 * kTicksPerSecond;

// Day 0, 0001-01-01, is a Monday: Sunday is weekday 1.
int64_t Weekday(int64_t days) { return (days + 1) % 7 + 1; }

Value Add(Part part, int64_t n, const Value& date) {
    Value out = date;
    if (part == Part::Year || part == Part::Quarter || part == Part::Month) {
        const CivilDate c = CivilFromDays(date.number);
        const int64_t months = c.year * 12LL + (c.month - 1) +
                               n * (part == Part::Year      ? 12
                                    : part == Part::Quarter ? 3
                                                            : 1);
        const int year = static_cast<int>(months / 12);
        const int month = static_cast<int>(months % 12) + 1;
        const int64_t first = DaysFromCivil(year, month, 1);
        const int64_t last = (month == 12 ? DaysFromCivil(year + 1, 1, 1) : DaysFromCivil(year, month + 1, 1)) - 1;
        out.number = std::min(first + c.day - 1, last);
    } else if (part == Part::Day || part == Part::DayOfYear || part == Part::Weekday || part == Part::Week) {
        out.number += n * (part == Part::Week ? 7 : 1);
    } else {
        const int64_t unit = part == Part::Hour     ? kTicksPerHour
                             : part == Part::Minute ? kTicksPerMinute
                             : part == Part::Second ? kTicksPerSecond
                                                    : kTicksPerMs;
        // whole days apart, so that no product leaves 64 bits
        const int64_t perDay = kTicksPerDay / unit;
        int64_t ticks = date.ticks + n % perDay * unit;
        int64_t carry = n / perDay + ticks / kTicksPerDay;
        ticks %= kTicksPerDay;
        if (ticks < 0) {
            ticks += kTicksPerDay;
            --carry;
        }
        out.number += carry;
        out.ticks = ticks;
    }
    if (out.number < 0 || out.number >= kDays10000) {
        throw MakeError(517, 16, 1, "Adding a value to a 'datetime' column caused an overflow.");
    }
    return out;
}

// DATEDIFF's argument: a datetimeoffset as its instant in UTC, as SQL Server
// counts the boundaries between two of them (any other date as it is).
Value InUtc(Value v) {
    if (v.kind != ValueKind::DateTimeOffset) return v;
    // never before the year 1: such a value is refused when made
    const int64_t utc = v.number * kTicksPerDay + v.ticks - int64_t{v.offset} * kTicksPerMinute;
    v.number = utc / kTicksPerDay;
    v.ticks = utc % kTicksPerDay;
    v.offset = 0;
    return v;
}

int64_t Diff(Part part, const Value& a, const Value& b) {
    const CivilDate x = CivilFromDays(a.number);
    const CivilDate y = CivilFromDays(b.number);
    switch (part) {
        case Part::Year: return y.year - x.year;
        case Part::Quarter: return (y.year * 4LL + (y.month - 1) / 3) - (x.year * 4LL + (x.month - 1) / 3);
        case Part::Month: return (y.year * 12LL + y.month) - (x.year * 12LL + x.month);
        case Part::Week: return (b.number + 1) / 7 - (a.number + 1) / 7;  // Sundays crossed
        case Part::DayOfYear:
        case Part::Day:
        case Part::Weekday: return b.number - a.number;
        default: break;
    }
    const int64_t unit = part == Part::Hour     ? kTicksPerHour
                         : part == Part::Minute ? kTicksPerMinute
                         : part == Part::Second ? kTicksPerSecond
                                                : kTicksPerMs;
    const int64_t perDay = kTicksPerDay / unit;
    return (b.number * perDay + b.ticks / unit) - (a.number * perDay + a.ticks / unit);
}

int64_t PartValue(Part part, const Value& d) {
    const CivilDate c = CivilFromDays(d.number);
    switch (part) {
        case Part::Year: return c.year;
        case Part::Quarter: return (c.month - 1) / 3 + 1;
        case Part::Month: return c.month;
        case Part::DayOfYear: return d.number - DaysFromCivil(c.year, 1, 1) + 1;
        case Part::Day: return c.day;
        case Part::Week: {
            // week 1 holds January 1st; weeks begin on Sunday
            const int64_t first = DaysFromCivil(c.year, 1, 1);
            return (d.number - first + Weekday(first) - 1) / 7 + 1;
        }
        case Part::Weekday: return Weekday(d.number);
        case Part::Hour: return d.ticks / kTicksPerHour;
        case Part::Minute: return d.ticks / kTicksPerMinute % 60;
        case Part::Second: return d.ticks / kTicksPerSecond % 60;
        case Part::Millisecond: return d.ticks / kTicksPerMs % 1000;
    }
    return 0;
}

}  // namespace

std::optional<Value> DateFunction(const std::string& name, const std::vector<Value>& args) {
    auto arg = [&](size_t i) { return i < args.size() ? args[i] : NullValue(); };
    if (name == "YEAR" || name == "MONTH" || name == "DAY") {
        if (arg(0).null) return NullValue();
        const Part part = name == "YEAR" ? Part::Year : name == "MONTH" ? Part::Month : Part::Day;
        return IntValue(PartValue(part, AsDate(arg(0))));
    }
    if (name == "TODATETIMEOFFSET" || name == "SWITCHOFFSET") {
        if (arg(0).null || arg(1).null) return NullValue();
        const int offset = OffsetOf(arg(1), name);
        const Value v =
            arg(0).kind == ValueKind::DateTimeOffset || arg(0).kind == ValueKind::DateTime2
                ? arg(0)
                : ConvertValue(arg(0), Column{"", name == "SWITCHOFFSET" ? SqlType::DateTimeOffset : SqlType::DateTime2,
                                              10, 18, 7});
        const int scale = arg(0).kind == ValueKind::DateTime ? 3 : v.scale;
        const int64_t local = v.number * kTicksPerDay + v.ticks;
        const int64_t shift = int64_t{offset} * kTicksPerMinute;
        if (name == "TODATETIMEOFFSET") return AtOffset(local, local - shift, scale, offset, name);
        // the same instant, told at the new offset
        const int64_t utc = v.kind == ValueKind::DateTimeOffset ? local - int64_t{v.offset} * kTicksPerMinute : local;
        return AtOffset(utc + shift, utc, scale, offset, name);
    }
    if (name == "DATEADD") {
        const Part part = PartOf(arg(0), name);
        if (arg(1).null || arg(2).null) return NullValue();
        return Add(part, Whole(arg(1)), AsDate(arg(2)));
    }
    if (name == "DATEDIFF") {
        const Part part = PartOf(arg(0), name);
        if (arg(1).null || arg(2).null) return NullValue();
        return IntValue(Diff(part, InUtc(AsDate(arg(1))), InUtc(AsDate(arg(2)))));
    }
    if (name == "DATEPART") {
        const Part part = PartOf(arg(0), name);
        if (arg(1).null) return NullValue();
        return IntValue(PartValue(part, AsDate(arg(1))));
    }
    return std::nullopt;
}

}  // namespace standin
