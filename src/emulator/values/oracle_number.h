#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::emu {

// A NUMBER as decimal digits: value = (negative ? -1 : 1) * 0.d1d2d3... * 10^exponent.
// digits has no leading or trailing zeros; zero is the empty digit string.
//
// Values live in SQLite as INTEGER (exact, 64 bits) or REAL. A REAL is read with
// 15 significant digits, the precision a double holds without binary noise, so
// 0.1 + 0.2 is .3 and 1/3 is .333333333333333 (Oracle would show 40 digits of
// its own decimal arithmetic; we do not pretend to digits we do not have).
struct Decimal
{
    bool negative = false;
    std::string digits;
    int exponent = 0;

    bool isZero() const { return digits.empty(); }
    // Digits to the left of the decimal point (0 for |value| < 1).
    int integerDigits() const { return isZero() ? 0 : std::max(exponent, 0); }
    // Digits to the right of the decimal point that are not zero-padding.
    int fractionDigits() const { return std::max(int(digits.size()) - exponent, 0); }
};

// The value as SQLite should hold it: INTEGER when whole and within 64 bits.
struct SqlNumber
{
    bool isInteger = true;
    int64_t integer = 0;
    double real = 0;

    double asDouble() const { return isInteger ? double(integer) : real; }
};

constexpr int kRealSignificantDigits = 15;

Decimal decimalFromInteger(int64_t value);
Decimal decimalFromDouble(double value); // 15 significant digits
// Oracle's TO_NUMBER without a model: optional blanks, sign, digits with at most
// one '.', optional exponent (1e5, 1.5E-3). nullopt when the text is no number.
std::optional<Decimal> parseDecimal(std::string_view text);

// Round half away from zero / truncate to scale places right of the point
// (negative scale: left of it).
Decimal roundDecimal(const Decimal& value, int scale);
Decimal truncDecimal(const Decimal& value, int scale);
// Round to at most the given number of significant digits.
Decimal roundSignificant(const Decimal& value, int digits);

SqlNumber toSqlNumber(const Decimal& value);
Decimal toDecimal(const SqlNumber& value);
// A double rounded to 15 significant digits, INTEGER when whole and in range.
SqlNumber normalizeReal(double value);

// TO_CHAR(n) without a model: the shortest text (".5", "-.5", "100", ".0000001").
// Beyond 40 characters it switches to scientific notation ("1.5E+45").
std::string formatDecimal(const Decimal& value);
std::string formatNumber(const SqlNumber& value);
std::string formatNumber(int64_t value);
std::string formatNumber(double value);

} // namespace vesk::emu
