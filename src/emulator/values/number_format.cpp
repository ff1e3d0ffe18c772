#include "emulator/values/number_format.h"

#include "emulator/ora_error.h"

#include <cctype>
#include <cstdio>

namespace vesk::emu {

namespace {

[[noreturn]] void throwBadModel()
{
    throw oraError(1481, "invalid number format model");
}

[[noreturn]] void throwInvalidNumber()
{
    throw oraError(1722, "invalid number");
}

char upper(char c)
{
    return char(std::toupper(static_cast<unsigned char>(c)));
}

bool startsWithNoCase(std::string_view text, size_t at, std::string_view prefix)
{
    if (text.size() - at < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (upper(text[at + i]) != prefix[i])
            return false;
    }
    return true;
}

std::string_view trimBlanks(std::string_view text)
{
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Digits of the integer part ("" for |value| < 1).
std::string integerDigitsOf(const Decimal& value)
{
    if (value.isZero() || value.exponent <= 0)
        return {};
    std::string digits =
        value.digits.substr(0, size_t(std::min<int>(value.exponent, int(value.digits.size()))));
    if (int(digits.size()) < value.exponent)
        digits.append(size_t(value.exponent) - digits.size(), '0');
    return digits;
}

// Digits right of the point, padded or cut to count.
std::string fractionDigitsOf(const Decimal& value, int count)
{
    std::string digits;
    for (int i = 0; i < count; ++i) {
        int index = value.exponent + i;
        digits += (index >= 0 && index < int(value.digits.size())) ? value.digits[size_t(index)] : '0';
    }
    return digits;
}

std::string scientificTail(int exponent)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return buffer;
}

std::string shortestScientific(const Decimal& value)
{
    if (value.isZero())
        return "0E+00";
    std::string text = value.negative ? "-" : "";
    text += value.digits[0];
    if (value.digits.size() > 1)
        text += "." + value.digits.substr(1);
    return text + scientificTail(value.exponent - 1);
}

} // namespace

NumberFormat NumberFormat::compile(std::string_view model)
{
    NumberFormat f;
    size_t i = 0;
    bool seenDigits = false;
    bool ended = false; // MI, PR, trailing S, EEEE close the digit part
    auto add = [&](int length) { f.modelLength_ += length; };
    if (model.empty())
        throwBadModel();
    while (i < model.size()) {
        char c = upper(model[i]);
        if (startsWithNoCase(model, i, "FM")) {
            if (f.fill_)
                throwBadModel();
            f.fill_ = true;
            i += 2;
            continue;
        }
        if (startsWithNoCase(model, i, "TM")) {
            if (seenDigits || f.kind_ != Kind::Digits)
                throwBadModel();
            i += 2;
            f.kind_ = Kind::TextMinimum;
            if (i < model.size() && model[i] == '9') {
                ++i;
            } else if (i < model.size() && upper(model[i]) == 'E') {
                ++i;
                f.kind_ = Kind::TextMinimumScientific;
            }
            if (i != model.size())
                throwBadModel();
            return f;
        }
        if (startsWithNoCase(model, i, "RN")) {
            if (seenDigits)
                throwBadModel();
            f.kind_ = Kind::Roman;
            f.lowerCase_ = model[i] == 'r';
            i += 2;
            if (i != model.size())
                throwBadModel();
            return f;
        }
        if (ended && c != 'M' && c != 'P' && c != 'S')
            throwBadModel();
        switch (c) {
        case '9':
        case '0':
            if (f.kind_ == Kind::Hex) {
                if (c == '9')
                    throwBadModel();
                f.integerPart_ += '0';
                add(1);
                break;
            }
            seenDigits = true;
            (f.hasPoint_ ? f.fractionPart_ : f.integerPart_) += c;
            if (f.shift_ > 0)
                ++f.shift_;
            add(1);
            break;
        case 'X':
            if (f.hasPoint_ || f.shift_ || f.scientific_ ||
                f.integerPart_.find_first_not_of("0X") != std::string::npos)
                throwBadModel();
            f.kind_ = Kind::Hex;
            f.lowerCase_ = model[i] == 'x';
            f.integerPart_ += 'X';
            seenDigits = true;
            add(1);
            break;
        case ',':
        case 'G':
            if (!seenDigits || f.hasPoint_ || f.shift_)
                throwBadModel();
            f.integerPart_ += ',';
            add(1);
            break;
        case '.':
        case 'D':
            if (f.hasPoint_ || f.shift_)
                throwBadModel();
            f.hasPoint_ = true;
            add(1);
            break;
        case 'V':
            if (f.hasPoint_ || f.shift_)
                throwBadModel();
            f.shift_ = 1; // counts digits after V plus one
            break;
        case '$':
        case 'L':
        case 'U':
        case 'C': {
            if (!f.currency_.empty())
                throwBadModel();
            f.currency_ = c == 'C' ? "USD" : "$";
            f.currencyLeading_ = !seenDigits;
            add(int(f.currency_.size()));
            break;
        }
        case 'B':
            f.blankZero_ = true;
            break;
        case 'S':
            if (f.sign_ != Sign::Default)
                throwBadModel();
            if (!seenDigits && f.currency_.empty() && i == (f.fill_ ? 2u : 0u)) {
                f.sign_ = Sign::LeadingS;
            } else if (i + 1 == model.size()) {
                f.sign_ = Sign::TrailingS;
            } else {
                throwBadModel();
            }
            break;
        case 'M':
            if (!startsWithNoCase(model, i, "MI") || i + 2 != model.size() || f.sign_ != Sign::Default)
                throwBadModel();
            f.sign_ = Sign::TrailingMI;
            ++i;
            ended = true;
            break;
        case 'P':
            if (!startsWithNoCase(model, i, "PR") || i + 2 != model.size() || f.sign_ != Sign::Default)
                throwBadModel();
            f.sign_ = Sign::Brackets;
            ++i;
            ended = true;
            break;
        case 'E':
            if (!startsWithNoCase(model, i, "EEEE") || !seenDigits || f.scientific_)
                throwBadModel();
            f.scientific_ = true;
            i += 3;
            add(4);
            ended = true;
            break;
        default:
            throwBadModel();
        }
        ++i;
    }
    if (f.shift_ > 0)
        --f.shift_;
    if (f.kind_ == Kind::Hex && (f.sign_ != Sign::Default || !f.currency_.empty()))
        throwBadModel();
    return f;
}

int NumberFormat::width() const
{
    int signWidth = sign_ == Sign::Brackets ? 2 : 1;
    return modelLength_ + signWidth;
}

std::string NumberFormat::overflow() const
{
    return std::string(size_t(kind_ == Kind::Roman ? 15 : width()), '#');
}

std::string NumberFormat::format(const Decimal& value) const
{
    switch (kind_) {
    case Kind::TextMinimum:
        return formatDecimal(value);
    case Kind::TextMinimumScientific:
        return shortestScientific(roundSignificant(value, 40));
    case Kind::Hex:
        return formatHex(value);
    case Kind::Roman:
        return formatRoman(value);
    case Kind::Digits:
        break;
    }
    return formatDigits(value);
}

std::string NumberFormat::formatDigits(const Decimal& original) const
{
    Decimal value = original;
    if (shift_ > 0 && !value.isZero())
        value.exponent += shift_;
    int integerPositions = 0;
    int forcedFrom = -1;
    for (char c : integerPart_) {
        if (c == '9' || c == '0') {
            if (c == '0' && forcedFrom < 0)
                forcedFrom = integerPositions;
            ++integerPositions;
        }
    }
    int fractionPositions = int(fractionPart_.size());
    std::string integerDigits;
    std::string fractionDigits;
    std::string exponentText;
    if (scientific_) {
        // Oracle keeps one digit before the point whatever the model's 9s: the
        // others stay blank (to_char(1, '99.9EEEE') is '  1.0E+00').
        const int mantissaDigits = 1;
        Decimal rounded = roundSignificant(value, mantissaDigits + fractionPositions);
        int exponent = rounded.isZero() ? 0 : rounded.exponent - mantissaDigits;
        Decimal mantissa = rounded;
        if (!mantissa.isZero())
            mantissa.exponent = mantissaDigits;
        integerDigits = integerDigitsOf(mantissa);
        if (integerDigits.empty())
            integerDigits = "0";
        fractionDigits = fractionDigitsOf(mantissa, fractionPositions);
        exponentText = scientificTail(exponent);
        value = rounded;
    } else {
        value = roundDecimal(value, fractionPositions);
        integerDigits = integerDigitsOf(value);
        fractionDigits = fractionDigitsOf(value, fractionPositions);
        if (int(integerDigits.size()) > integerPositions)
            return overflow();
        // Leading zeros are blank, except that zero itself shows a zero for its
        // integer part (and so does a value that rounds to a whole zero).
        if (value.isZero() && integerPositions > 0 && (original.isZero() || fractionPositions == 0))
            integerDigits = "0";
        int forced = forcedFrom < 0 ? 0 : integerPositions - forcedFrom;
        if (int(integerDigits.size()) < forced)
            integerDigits.insert(0, size_t(forced) - integerDigits.size(), '0');
    }
    // B blanks a zero integer part, whatever zeros the model asks for.
    if (blankZero_ && integerDigitsOf(value).empty()) {
        if (!hasPoint_ || scientific_)
            return fill_ ? std::string() : std::string(size_t(width()), ' ');
        integerDigits.clear();
    }

    // The integer part, walked from the right so that group separators show
    // only between digits.
    std::string integerText;
    int remaining = int(integerDigits.size());
    for (size_t k = integerPart_.size(); k-- > 0;) {
        char c = integerPart_[k];
        if (c == ',') {
            if (remaining > 0)
                integerText.insert(integerText.begin(), ',');
        } else if (remaining > 0) {
            integerText.insert(integerText.begin(), integerDigits[size_t(--remaining)]);
        }
    }
    if (scientific_ && integerText.empty())
        integerText = integerDigits;
    if (fill_) {
        // FM drops trailing zeros that stand in 9 positions.
        while (!fractionDigits.empty() && fractionPart_[fractionDigits.size() - 1] == '9' &&
               fractionDigits.back() == '0')
            fractionDigits.pop_back();
    }
    std::string core = integerText;
    if (hasPoint_)
        core += "." + fractionDigits;
    core += exponentText;
    if (!currency_.empty())
        core = currencyLeading_ ? currency_ + core : core + currency_;
    bool negative = value.negative && !value.isZero();
    switch (sign_) {
    case Sign::Default:
        if (negative)
            core = "-" + core;
        break;
    case Sign::LeadingS:
        core = (negative ? "-" : "+") + core;
        break;
    case Sign::TrailingS:
        core += negative ? "-" : "+";
        break;
    case Sign::TrailingMI:
        core += negative ? "-" : (fill_ ? "" : " ");
        break;
    case Sign::Brackets:
        core = negative ? "<" + core + ">" : (fill_ ? core : " " + core + " ");
        break;
    }
    if (fill_ || int(core.size()) >= width())
        return core;
    return std::string(size_t(width()) - core.size(), ' ') + core;
}

std::string NumberFormat::formatHex(const Decimal& original) const
{
    Decimal value = roundDecimal(original, 0);
    if (value.negative)
        return overflow();
    std::string digits = integerDigitsOf(value);
    // Decimal digits to hexadecimal by repeated division (values may exceed 64 bits).
    std::string hex;
    while (!digits.empty()) {
        std::string quotient;
        int rest = 0;
        for (char d : digits) {
            rest = rest * 10 + (d - '0');
            if (!quotient.empty() || rest / 16)
                quotient += char('0' + rest / 16);
            rest %= 16;
        }
        hex.insert(hex.begin(), (lowerCase_ ? "0123456789abcdef" : "0123456789ABCDEF")[rest]);
        digits = quotient;
    }
    if (hex.empty())
        hex = "0";
    int positions = int(integerPart_.size());
    if (int(hex.size()) > positions)
        return overflow();
    if (!integerPart_.empty() && integerPart_[0] == '0')
        hex.insert(0, size_t(positions) - hex.size(), '0');
    if (fill_)
        return hex;
    return std::string(size_t(width()) - hex.size(), ' ') + hex;
}

std::string NumberFormat::formatRoman(const Decimal& original) const
{
    Decimal value = roundDecimal(original, 0);
    SqlNumber number = toSqlNumber(value);
    if (!number.isInteger || number.integer < 1 || number.integer > 3999)
        return overflow();
    static const std::pair<int, const char*> numerals[] = {
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
    std::string text;
    int64_t rest = number.integer;
    for (const auto& [amount, letters] : numerals) {
        while (rest >= amount) {
            text += letters;
            rest -= amount;
        }
    }
    if (lowerCase_) {
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (fill_)
        return text;
    return std::string(15 - text.size(), ' ') + text;
}

Decimal NumberFormat::parse(std::string_view input) const
{
    std::string_view text = trimBlanks(input);
    if (text.empty())
        throwInvalidNumber();
    if (kind_ == Kind::TextMinimum || kind_ == Kind::TextMinimumScientific) {
        std::optional<Decimal> value = parseDecimal(text);
        if (!value)
            throwInvalidNumber();
        return *value;
    }
    if (kind_ == Kind::Hex) {
        if (text.size() > integerPart_.size())
            throwInvalidNumber();
        uint64_t value = 0;
        for (char c : text) {
            int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : (upper(c) >= 'A' && upper(c) <= 'F')      ? upper(c) - 'A' + 10
                                                                    : -1;
            if (digit < 0 || value > (UINT64_MAX >> 4))
                throwInvalidNumber();
            value = value * 16 + uint64_t(digit);
        }
        if (value > uint64_t(INT64_MAX))
            return decimalFromDouble(double(value));
        return decimalFromInteger(int64_t(value));
    }
    if (kind_ == Kind::Roman)
        throwInvalidNumber();
    bool negative = false;
    auto takePrefix = [&](std::string_view prefix) {
        if (text.substr(0, prefix.size()) == prefix) {
            text.remove_prefix(prefix.size());
            return true;
        }
        return false;
    };
    auto takeSuffix = [&](std::string_view suffix) {
        if (text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix) {
            text.remove_suffix(suffix.size());
            return true;
        }
        return false;
    };
    switch (sign_) {
    case Sign::Brackets:
        if (takePrefix("<")) {
            if (!takeSuffix(">"))
                throwInvalidNumber();
            negative = true;
        }
        break;
    case Sign::TrailingMI:
    case Sign::TrailingS:
        if (takeSuffix("-"))
            negative = true;
        else if (!takeSuffix("+") && sign_ == Sign::TrailingS)
            throwInvalidNumber();
        break;
    case Sign::LeadingS:
        if (takePrefix("-"))
            negative = true;
        else if (!takePrefix("+"))
            throwInvalidNumber();
        break;
    case Sign::Default:
        if (takePrefix("-"))
            negative = true;
        else
            takePrefix("+");
        break;
    }
    if (!currency_.empty()) {
        if (!(currencyLeading_ ? takePrefix(currency_) : takeSuffix(currency_)))
            throwInvalidNumber();
    }
    if (sign_ == Sign::Default && !negative && takePrefix("-"))
        negative = true;
    std::string plain;
    int integerDigits = 0;
    int fractionDigits = 0;
    bool point = false;
    bool groups = integerPart_.find(',') != std::string::npos;
    size_t at = 0;
    for (; at < text.size(); ++at) {
        char c = text[at];
        if (c >= '0' && c <= '9') {
            plain += c;
            (point ? fractionDigits : integerDigits) += 1;
        } else if (c == ',' && groups && !point && integerDigits > 0) {
            continue;
        } else if (c == '.' && hasPoint_ && !point) {
            point = true;
            plain += c;
        } else if ((c == 'E' || c == 'e') && scientific_) {
            plain += std::string(text.substr(at));
            break;
        } else {
            throwInvalidNumber();
        }
    }
    int integerPositions = 0;
    for (char c : integerPart_)
        integerPositions += (c == '9' || c == '0') ? 1 : 0;
    if (integerDigits + fractionDigits == 0 || (!scientific_ && integerDigits > integerPositions) ||
        fractionDigits > int(fractionPart_.size()))
        throwInvalidNumber();
    std::optional<Decimal> value = parseDecimal(plain);
    if (!value)
        throwInvalidNumber();
    if (shift_ > 0 && !value->isZero())
        value->exponent -= shift_;
    if (negative && !value->isZero())
        value->negative = true;
    return *value;
}

std::string formatNumberModel(const Decimal& value, std::string_view model)
{
    return NumberFormat::compile(model).format(value);
}

Decimal parseNumberModel(std::string_view text, std::string_view model)
{
    return NumberFormat::compile(model).parse(text);
}

} // namespace vesk::emu
