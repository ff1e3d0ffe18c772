#pragma once

#include "emulator/values/oracle_number.h"

#include <string>
#include <string_view>

namespace vesk::emu {

// An Oracle number format model, compiled once: format() is TO_CHAR(n, model),
// parse() is TO_NUMBER(text, model).
//
// Elements: 9 0 , . G D $ L C U S (first or last) MI PR (last) FM B V EEEE X
// RN TM TM9 TME. Without FM the result is right-aligned in the model's width
// plus one position for the sign (S, MI and PR bring their own), so
// to_char(12.5, '999,999.99') is '      12.50'; a value with more integer digits
// than the model holds gives '#' in every position.
class NumberFormat
{
public:
    // Throws "ORA-01481: invalid number format model".
    static NumberFormat compile(std::string_view model);

    std::string format(const Decimal& value) const;
    // Throws ORA-01722 when the text does not fit the model.
    Decimal parse(std::string_view text) const;

private:
    enum class Sign
    {
        Default,
        LeadingS,
        TrailingS,
        TrailingMI,
        Brackets
    };
    enum class Kind
    {
        Digits,
        Hex,
        Roman,
        TextMinimum,
        TextMinimumScientific
    };

    std::string formatDigits(const Decimal& value) const;
    std::string formatHex(const Decimal& value) const;
    std::string formatRoman(const Decimal& value) const;
    std::string overflow() const;
    int width() const;

    Kind kind_ = Kind::Digits;
    Sign sign_ = Sign::Default;
    bool fill_ = false;
    bool blankZero_ = false;
    bool scientific_ = false;
    bool lowerCase_ = false;
    std::string currency_; // "$", "USD" ...
    bool currencyLeading_ = true;
    std::string integerPart_;  // '9', '0' and ',' left of the point
    std::string fractionPart_; // '9' and '0' right of the point
    bool hasPoint_ = false;
    int shift_ = 0;       // digits after V
    int modelLength_ = 0; // characters that take room in the output
};

std::string formatNumberModel(const Decimal& value, std::string_view model);
Decimal parseNumberModel(std::string_view text, std::string_view model);

} // namespace vesk::emu
