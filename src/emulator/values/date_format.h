#pragma once

#include "emulator/values/oracle_date.h"

#include <string>
#include <string_view>
#include <vector>

namespace vesk::emu {

// An Oracle datetime format model ('DD.MM.YYYY HH24:MI', 'fmMonth DD, YYYY',
// 'YYYY-MM-DD"T"HH24:MI:SS'), compiled once and used both ways:
// format() is TO_CHAR(date, model), parse() is TO_DATE(text, model).
//
// Elements: AD BC A.D. B.C. AM PM A.M. P.M. CC SCC D DAY DY DD DDD HH HH12 HH24
// IW IYYY IYY IY I J MI MM MON MONTH Q RM RR RRRR SS SSSSS W WW Y,YYY YEAR SYEAR
// YYYY SYYYY YYY YY Y, the modifiers FM (no padding, no leading zeros; toggles)
// and FX (exact matching when parsing), the suffixes TH, SP, SPTH, THSP,
// punctuation, blanks and "quoted text". Names are English. The case of a
// name element decides the case of its output: MON -> JAN, Mon -> Jan, mon -> jan.
//
// Parsing is lenient as Oracle's: numbers may have fewer digits than their
// element ('1.1.2000' for 'DD.MM.YYYY'), any punctuation matches any
// punctuation, punctuation may be left out after an element given with all its
// digits, elements at the end may be left out (they default: year and month
// to the current ones, day to 1, time to midnight), MM accepts month names,
// and RR/YY accept four-digit years.
class DateFormat
{
public:
    // Throws ORA-01821 (date format not recognized) for an unknown element.
    static DateFormat compile(std::string_view model);

    std::string format(const OraDate& date) const;
    // now gives the default year and month and the century for YY and RR.
    // Throws ORA-01843, ORA-01858, ORA-01861, ORA-01830, ORA-01839, ORA-01847,
    // ORA-01849, ORA-01850, ORA-01851, ORA-01852, ORA-01841, ORA-01820, ...
    OraDate parse(std::string_view text, const OraDate& now) const;

    enum class Element
    {
        SignedYear,
        Year4,
        Year3,
        Year2,
        Year1,
        YearComma,
        SignedYearSpelled,
        YearSpelled,
        IsoYear4,
        IsoYear3,
        IsoYear2,
        IsoYear1,
        RoundYear4,
        RoundYear2,
        MonthName,
        MonthAbbrev,
        Month,
        RomanMonth,
        DayOfYear,
        DayOfMonth,
        DayName,
        DayAbbrev,
        DayOfWeek,
        Hour24,
        Hour12,
        MinuteElement,
        SecondsOfDay,
        SecondElement,
        SignedCentury,
        Century,
        Quarter,
        WeekOfYear,
        WeekOfMonth,
        IsoWeek,
        Julian,
        Meridian,
        MeridianDots,
        Era,
        EraDots
    };
    enum class Case
    {
        Upper,
        Initcap,
        Lower
    };

    struct Token
    {
        bool literal = false;
        std::string text;    // literal text
        bool quoted = false; // literal came from "..."
        Element element = Element::Year4;
        Case letterCase = Case::Upper;
        Case suffixCase = Case::Upper;
        bool fill = false;    // FM in force
        bool exact = false;   // FX in force
        bool ordinal = false; // TH
        bool spelled = false; // SP
    };

private:
    std::vector<Token> tokens_;
};

// TO_CHAR(date, model) and TO_DATE(text, model) in one call each.
std::string formatDate(const OraDate& date, std::string_view model);
OraDate parseDate(std::string_view text, std::string_view model, const OraDate& now);

} // namespace vesk::emu
