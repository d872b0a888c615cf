#include "standin/engine/calendar.h"

#include <cctype>

namespace standin {

// The civil-calendar algorithms of Howard Hinnant's "chrono-Compatible
// Low-Level Date Algorithms", counted from 0001-01-01.
int64_t DaysFromCivil(int year, int month, int day) {
    const int64_t y = year - (month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 306;  // the era counts from 0000-03-01, 306 days before 0001-01-01
}

CivilDate CivilFromDays(int64_t days) {
    const int64_t z = days + 306;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    return CivilDate{static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0)), static_cast<int>(m), static_cast<int>(d)};
}

namespace {

class Scanner {
public:
    explicit Scanner(const std::string& s) : s_(s) {}
    bool atEnd() const { return i_ >= s_.size(); }
    char peek() const { return atEnd() ? '\0' : s_[i_]; }
    bool accept(char c) {
        if (peek() != c) return false;
        ++i_;
        return true;
    }
    // Exactly `min` to `max` digits; -1 when there are none.
    int64_t digits(size_t min, size_t max, size_t* count = nullptr) {
        int64_t v = 0;
        size_t n = 0;
        while (n < max && std::isdigit(static_cast<unsigned char>(peek())) != 0) {
            v = v * 10 + (s_[i_++] - '0');
            ++n;
        }
        if (count != nullptr) *count = n;
        return n < min ? -1 : v;
    }
    void skipBlanks() {
        while (peek() == ' ') ++i_;
    }

private:
    const std::string& s_;
    size_t i_ = 0;
};

bool ReadTime(Scanner& s, DateTimeText& out) {
    const int64_t h = s.digits(1, 2);
    if (h < 0 || !s.accept(':')) return false;
    const int64_t m = s.digits(2, 2);
    int64_t sec = 0;
    int64_t fraction = 0;
    size_t digits = 0;
    if (m < 0) return false;
    if (s.accept(':')) {
        sec = s.digits(2, 2);
        if (sec < 0) return false;
        if (s.accept('.')) {
            fraction = s.digits(1, 7, &digits);
            if (fraction < 0) return false;
        }
    }
    if (h > 23 || m > 59 || sec > 59) return false;
    for (size_t k = digits; k < 7; ++k) fraction *= 10;
    out.ticks = ((h * 60 + m) * 60 + sec) * kTicksPerSecond + fraction;
    out.hasTime = true;
    out.fractionDigits = static_cast<int>(digits);
    return true;
}

// "+01:00", "-05:30" (to 14 hours either way), "Z".
bool ReadOffset(Scanner& s, DateTimeText& out) {
    if (s.accept('Z')) {
        out.offset = 0;
        return true;
    }
    const bool negative = s.peek() == '-';
    if (!s.accept('+') && !s.accept('-')) return false;
    const int64_t h = s.digits(2, 2);
    if (h < 0 || !s.accept(':')) return false;
    const int64_t m = s.digits(2, 2);
    if (m < 0 || m > 59 || h * 60 + m > int64_t{14} * 60) return false;
    out.offset = static_cast<int>((h * 60 + m) * (negative ? -1 : 1));
    return true;
}

}  // namespace

std::optional<DateTimeText> ParseDateTimeText(const std::string& text) {
    Scanner s(text);
    DateTimeText out;
    s.skipBlanks();
    size_t n = 0;
    const int64_t first = s.digits(1, 8, &n);
    if (first < 0) return std::nullopt;
    int64_t y = 0;
    int64_t m = 0;
    int64_t d = 0;
    if (s.peek() == ':') {  // a time alone is on 1900-01-01
        Scanner t(text);
        t.skipBlanks();
        if (!ReadTime(t, out)) return std::nullopt;
        t.skipBlanks();
        if (!t.atEnd()) return std::nullopt;
        out.days = kDays1900;
        return out;
    }
    if (n == 8) {
        y = first / 10000;
        m = first / 100 % 100;
        d = first % 100;
    } else if (n == 4 && (s.accept('-') || s.accept('/') || s.accept('.'))) {
        y = first;
        m = s.digits(1, 2);
        if (m < 0 || !(s.accept('-') || s.accept('/') || s.accept('.'))) return std::nullopt;
        d = s.digits(1, 2);
        if (d < 0) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (y < 1 || m < 1 || m > 12 || d < 1) return std::nullopt;
    const CivilDate check = CivilFromDays(DaysFromCivil(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)));
    if (check.day != d || check.month != m) return std::nullopt;
    out.days = DaysFromCivil(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
    out.hasDate = true;
    if (s.accept('T') || s.accept(' ')) {
        s.skipBlanks();
        if (!s.atEnd() && !ReadTime(s, out)) return std::nullopt;
        s.skipBlanks();
        if (out.hasTime && !s.atEnd() && !ReadOffset(s, out)) return std::nullopt;
    }
    s.skipBlanks();
    if (!s.atEnd()) return std::nullopt;
    return out;
}

}  // namespace standin
