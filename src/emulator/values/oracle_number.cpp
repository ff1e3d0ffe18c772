#include "emulator/values/oracle_number.h"

#include "emulator/ora_error.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vesk::emu {

namespace {

// Drops leading zeros (moving the exponent) and trailing zeros.
void normalize(Decimal& value)
{
    size_t first = value.digits.find_first_not_of('0');
    if (first == std::string::npos) {
        value = Decimal{};
        return;
    }
    value.digits.erase(0, first);
    value.exponent -= int(first);
    value.digits.erase(value.digits.find_last_not_of('0') + 1);
}

[[noreturn]] void throwOverflow()
{
    throw oraError(1426, "numeric overflow");
}

} // namespace

Decimal decimalFromInteger(int64_t value)
{
    Decimal result;
    uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    result.negative = value < 0;
    result.digits = std::to_string(magnitude);
    result.exponent = int(result.digits.size());
    normalize(result);
    if (result.isZero())
        result.negative = false;
    return result;
}

Decimal decimalFromDouble(double value)
{
    if (!std::isfinite(value))
        throwOverflow();
    Decimal result;
    if (value == 0)
        return result;
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer - 1, std::fabs(value),
                                      std::chars_format::scientific, kRealSignificantDigits - 1);
    *end = '\0';
    // d.dddddddddddddde[+-]XX
    std::string_view text(buffer, size_t(end - buffer));
    size_t e = text.find('e');
    result.digits.push_back(text[0]);
    result.digits.append(text.substr(2, e - 2));
    result.exponent = std::atoi(buffer + e + 1) + 1;
    result.negative = value < 0;
    normalize(result);
    if (result.isZero())
        result.negative = false;
    return result;
}

std::optional<Decimal> parseDecimal(std::string_view text)
{
    size_t i = 0;
    size_t end = text.size();
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (i < end && isBlank(text[i]))
        ++i;
    while (end > i && isBlank(text[end - 1]))
        --end;
    Decimal result;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        result.negative = text[i] == '-';
        ++i;
    }
    int integerDigits = 0;
    bool anyDigit = false;
    while (i < end && text[i] >= '0' && text[i] <= '9') {
        result.digits.push_back(text[i++]);
        ++integerDigits;
        anyDigit = true;
    }
    if (i < end && text[i] == '.') {
        ++i;
        while (i < end && text[i] >= '0' && text[i] <= '9') {
            result.digits.push_back(text[i++]);
            anyDigit = true;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    long exponent = 0;
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < end && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        if (i >= end || text[i] < '0' || text[i] > '9')
            return std::nullopt;
        while (i < end && text[i] >= '0' && text[i] <= '9') {
            exponent = std::min(exponent * 10 + (text[i++] - '0'), 100000L);
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != end)
        return std::nullopt;
    result.exponent = integerDigits + int(exponent);
    normalize(result);
    if (result.isZero())
        result.negative = false;
    else if (result.exponent > 126)
        throwOverflow();
    else if (result.exponent < -129)
        return Decimal{};
    return result;
}

Decimal roundDecimal(const Decimal& value, int scale)
{
    long keep = long(value.exponent) + scale;
    if (value.isZero() || keep >= long(value.digits.size()))
        return value;
    if (keep < 0)
        return Decimal{};
    Decimal result = value;
    bool up = value.digits[size_t(keep)] >= '5';
    result.digits.resize(size_t(keep));
    if (up) {
        long i = keep - 1;
        while (i >= 0 && result.digits[size_t(i)] == '9') {
            result.digits[size_t(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++result.digits[size_t(i)];
        } else {
            result.digits.insert(result.digits.begin(), '1');
            ++result.exponent;
        }
    }
    normalize(result);
    if (result.isZero())
        result.negative = false;
    return result;
}

Decimal truncDecimal(const Decimal& value, int scale)
{
    long keep = long(value.exponent) + scale;
    if (value.isZero() || keep >= long(value.digits.size()))
        return value;
    if (keep <= 0)
        return Decimal{};
    Decimal result = value;
    result.digits.resize(size_t(keep));
    normalize(result);
    if (result.isZero())
        result.negative = false;
    return result;
}

Decimal roundSignificant(const Decimal& value, int digits)
{
    if (int(value.digits.size()) <= digits)
        return value;
    return roundDecimal(value, digits - value.exponent);
}

SqlNumber toSqlNumber(const Decimal& value)
{
    SqlNumber result;
    if (value.isZero())
        return result;
    if (value.fractionDigits() == 0 && value.exponent <= 19) {
        // Whole: exact when it fits into 64 bits.
        uint64_t magnitude = 0;
        bool fits = true;
        for (int i = 0; i < value.exponent; ++i) {
            unsigned digit = i < int(value.digits.size()) ? unsigned(value.digits[size_t(i)] - '0') : 0;
            if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
                fits = false;
                break;
            }
            magnitude = magnitude * 10 + digit;
        }
        uint64_t limit = value.negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                        : uint64_t(std::numeric_limits<int64_t>::max());
        if (fits && magnitude <= limit) {
            result.integer = value.negative ? int64_t(0 - magnitude) : int64_t(magnitude);
            return result;
        }
    }
    std::string text = value.negative ? "-0." : "0.";
    text += value.digits;
    text += 'e';
    text += std::to_string(value.exponent);
    result.isInteger = false;
    std::from_chars(text.data(), text.data() + text.size(), result.real);
    if (!std::isfinite(result.real))
        throwOverflow();
    return result;
}

Decimal toDecimal(const SqlNumber& value)
{
    return value.isInteger ? decimalFromInteger(value.integer) : decimalFromDouble(value.real);
}

SqlNumber normalizeReal(double value)
{
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        SqlNumber result;
        result.integer = int64_t(value);
        return result;
    }
    return toSqlNumber(decimalFromDouble(value));
}

std::string formatDecimal(const Decimal& value)
{
    if (value.isZero())
        return "0";
    std::string text;
    if (value.negative)
        text += '-';
    int count = int(value.digits.size());
    if (value.exponent >= count) {
        text += value.digits;
        text.append(size_t(value.exponent - count), '0');
    } else if (value.exponent > 0) {
        text.append(value.digits, 0, size_t(value.exponent));
        text += '.';
        text.append(value.digits, size_t(value.exponent), std::string::npos);
    } else {
        text += '.';
        text.append(size_t(-value.exponent), '0');
        text += value.digits;
    }
    if (text.size() <= 40)
        return text;
    // Too long for the plain form: scientific notation, as Oracle switches to it.
    text.clear();
    if (value.negative)
        text += '-';
    text += value.digits[0];
    if (count > 1) {
        text += '.';
        text.append(value.digits, 1, std::string::npos);
    }
    int exponent = value.exponent - 1;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return text + buffer;
}

std::string formatNumber(const SqlNumber& value)
{
    return value.isInteger ? std::to_string(value.integer) : formatDecimal(decimalFromDouble(value.real));
}

std::string formatNumber(int64_t value)
{
    return std::to_string(value);
}

std::string formatNumber(double value)
{
    return formatDecimal(decimalFromDouble(value));
}

} // namespace vesk::emu
