// Exact decimals of up to 38 digits, as decimal and numeric hold them: a
// whole number of 128 bits and the count of its digits after the point.
#pragma once

#include <optional>
#include <string>

namespace standin {

__extension__ typedef __int128 Wide;            // NOLINT(modernize-use-using): __extension__ needs typedef
__extension__ typedef unsigned __int128 UWide;  // NOLINT(modernize-use-using)

constexpr int kMaxPrecision = 38;

struct Decimal {
    Wide unscaled = 0;
    int scale = 0;
};

Wide Pow10(int n);
// "-12.50", "+3", ".5"; nothing for any other text or more than 38 digits.
std::optional<Decimal> ParseDecimal(const std::string& text);
std::string DecimalText(const Decimal& d);
std::optional<Decimal> DecimalOfDouble(double v);
// Rounded (half away from zero) to `scale` digits after the point; nothing
// when it then needs more than `precision` digits.
std::optional<Decimal> FitDecimal(const Decimal& d, int precision, int scale);
int CompareDecimals(const Decimal& a, const Decimal& b);
// a op b (+ - * / %); nothing when the result needs more than 38 digits
// or b is zero for / and %. A quotient has `quotientScale` digits after the
// point where its type gives them, else at least six.
std::optional<Decimal> DecimalArithmetic(char op, const Decimal& a, const Decimal& b, int quotientScale = -1);
// The digits of the magnitude.
int DigitCount(Wide v);

}  // namespace standin
