#include "standin/engine/decimal.h"

#include <algorithm>
#include <cstdio>

namespace standin {

namespace {

Wide Magnitude(Wide v) { return v < 0 ? -v : v; }

// Divides, rounding half away from zero.
Wide RoundedDivide(Wide n, Wide d) {
    const Wide q = n / d;
    const Wide r = Magnitude(n % d);
    if (2 * r >= d) return n < 0 ? q - 1 : q + 1;
    return q;
}

bool Fits(Wide v) { return Magnitude(v) < Pow10(kMaxPrecision); }

}  // namespace

Wide Pow10(int n) {
    Wide p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

int DigitCount(Wide v) {
    v = Magnitude(v);
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

std::optional<Decimal> ParseDecimal(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    Decimal d;
    bool point = false;
    int digits = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        any = true;
        if (d.unscaled != 0 || c != '0') ++digits;
        if (point) ++d.scale;
        if (digits > kMaxPrecision || d.scale > kMaxPrecision) return std::nullopt;
        d.unscaled = d.unscaled * 10 + (c - '0');
    }
    if (!any) return std::nullopt;
    if (negative) d.unscaled = -d.unscaled;
    return d;
}

std::string DecimalText(const Decimal& d) {
    Wide m = Magnitude(d.unscaled);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m != 0);
    if (digits.size() <= static_cast<size_t>(d.scale))
        digits.insert(0, static_cast<size_t>(d.scale) + 1 - digits.size(), '0');
    if (d.scale > 0) digits.insert(digits.size() - static_cast<size_t>(d.scale), ".");
    return (d.unscaled < 0 ? "-" : "") + digits;
}

std::optional<Decimal> DecimalOfDouble(double v) {
    char buf[512];
    const double m = v < 0 ? -v : v;
    int whole = 1;
    for (double p = 10; p <= m && whole < 400; p *= 10) ++whole;
    if (whole > kMaxPrecision) return std::nullopt;
    const int scale = std::max(0, std::min(15, kMaxPrecision - 1 - whole));
    (void)std::snprintf(buf, sizeof buf, "%.*f", scale, v);
    return ParseDecimal(buf);
}

std::optional<Decimal> FitDecimal(const Decimal& d, int precision, int scale) {
    Decimal r{d.unscaled, scale};
    if (scale < d.scale) {
        r.unscaled = RoundedDivide(d.unscaled, Pow10(d.scale - scale));
    } else if (scale > d.scale) {
        if (DigitCount(d.unscaled) + scale - d.scale > kMaxPrecision) return std::nullopt;
        r.unscaled = d.unscaled * Pow10(scale - d.scale);
    }
    if (Magnitude(r.unscaled) >= Pow10(precision)) return std::nullopt;
    return r;
}

int CompareDecimals(const Decimal& a, const Decimal& b) {
    auto order = [](Wide x, Wide y) { return x < y ? -1 : x > y ? 1 : 0; };
    const Wide wa = a.unscaled / Pow10(a.scale);
    const Wide wb = b.unscaled / Pow10(b.scale);
    if (wa != wb) return order(wa, wb);
    const int s = std::max(a.scale, b.scale);
    return order(a.unscaled % Pow10(a.scale) * Pow10(s - a.scale), b.unscaled % Pow10(b.scale) * Pow10(s - b.scale));
}

std::optional<Decimal> DecimalArithmetic(char op, const Decimal& a, const Decimal& b, int quotientScale) {
    const int s = std::max(a.scale, b.scale);
    auto aligned = [s](const Decimal& d) -> std::optional<Wide> {
        if (DigitCount(d.unscaled) + s - d.scale > kMaxPrecision) return std::nullopt;
        return d.unscaled * Pow10(s - d.scale);
    };
    if (op == '*') {
        if (DigitCount(a.unscaled) + DigitCount(b.unscaled) > kMaxPrecision) return std::nullopt;
        Decimal r{a.unscaled * b.unscaled, a.scale + b.scale};
        if (r.scale > kMaxPrecision) return FitDecimal(r, kMaxPrecision, kMaxPrecision);
        return r;
    }
    if ((op == '/' || op == '%') && b.unscaled == 0) return std::nullopt;  // the caller refuses it first
    if (op == '/') {
        // at least six digits after the point, as SQL Server gives a quotient
        const int scale = quotientScale >= 0 ? quotientScale : std::max(6, a.scale);
        const int shift = scale - a.scale + b.scale;
        if (DigitCount(a.unscaled) + shift > kMaxPrecision) return std::nullopt;
        return Decimal{RoundedDivide(a.unscaled * Pow10(shift), b.unscaled), scale};
    }
    const std::optional<Wide> x = aligned(a);
    const std::optional<Wide> y = aligned(b);
    if (!x || !y) return std::nullopt;
    const Wide r = op == '+' ? *x + *y : op == '-' ? *x - *y : *x % *y;
    if (!Fits(r)) return std::nullopt;
    return Decimal{r, s};
}

}  // namespace standin
