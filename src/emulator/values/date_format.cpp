#include "emulator/values/date_format.h"

#include "emulator/ora_error.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace vesk::emu {

namespace {

using Element = DateFormat::Element;
using Case = DateFormat::Case;

struct ElementName
{
    const char* name;
    Element element;
};

// Longest names first, so that the tokenizer takes the longest match.
constexpr ElementName kElementNames[] = {
    {"SYYYY", Element::SignedYear},
    {"SYEAR", Element::SignedYearSpelled},
    {"SSSSS", Element::SecondsOfDay},
    {"Y,YYY", Element::YearComma},
    {"MONTH", Element::MonthName},
    {"YYYY", Element::Year4},
    {"YEAR", Element::YearSpelled},
    {"IYYY", Element::IsoYear4},
    {"RRRR", Element::RoundYear4},
    {"HH24", Element::Hour24},
    {"HH12", Element::Hour12},
    {"A.M.", Element::MeridianDots},
    {"P.M.", Element::MeridianDots},
    {"A.D.", Element::EraDots},
    {"B.C.", Element::EraDots},
    {"YYY", Element::Year3},
    {"IYY", Element::IsoYear3},
    {"MON", Element::MonthAbbrev},
    {"DDD", Element::DayOfYear},
    {"DAY", Element::DayName},
    {"SCC", Element::SignedCentury},
    {"YY", Element::Year2},
    {"IY", Element::IsoYear2},
    {"RR", Element::RoundYear2},
    {"MM", Element::Month},
    {"RM", Element::RomanMonth},
    {"DD", Element::DayOfMonth},
    {"DY", Element::DayAbbrev},
    {"HH", Element::Hour12},
    {"MI", Element::MinuteElement},
    {"SS", Element::SecondElement},
    {"CC", Element::Century},
    {"WW", Element::WeekOfYear},
    {"IW", Element::IsoWeek},
    {"AM", Element::Meridian},
    {"PM", Element::Meridian},
    {"AD", Element::Era},
    {"BC", Element::Era},
    {"Y", Element::Year1},
    {"I", Element::IsoYear1},
    {"D", Element::DayOfWeek},
    {"Q", Element::Quarter},
    {"W", Element::WeekOfMonth},
    {"J", Element::Julian},
};

constexpr std::array<const char*, 12> kMonthNames = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                                     "MAY",       "JUNE",     "JULY",     "AUGUST",
                                                     "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
constexpr std::array<const char*, 7> kDayNames = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                                  "THURSDAY", "FRIDAY", "SATURDAY"};
constexpr std::array<const char*, 12> kRomanMonths = {"I",   "II",   "III", "IV", "V",  "VI",
                                                      "VII", "VIII", "IX",  "X",  "XI", "XII"};

[[noreturn]] void throwOra(int code, const char* text)
{
    throw oraError(code, text);
}

bool isLetter(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAlnum(char c)
{
    return isLetter(c) || isDigit(c) || static_cast<unsigned char>(c) >= 0x80;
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

Case caseOf(std::string_view written)
{
    std::string letters;
    for (char c : written) {
        if (isLetter(c))
            letters += c;
    }
    if (letters.empty() || std::islower(static_cast<unsigned char>(letters[0])))
        return letters.empty() ? Case::Upper : Case::Lower;
    if (letters.size() > 1 && std::islower(static_cast<unsigned char>(letters[1])))
        return Case::Initcap;
    return Case::Upper;
}

std::string applyCase(std::string text, Case letterCase)
{
    bool wordStart = true;
    for (char& c : text) {
        if (!isLetter(c)) {
            wordStart = true;
            continue;
        }
        if (letterCase == Case::Lower || (letterCase == Case::Initcap && !wordStart))
            c = char(std::tolower(static_cast<unsigned char>(c)));
        wordStart = false;
    }
    return text;
}

std::string spellNumber(int64_t n)
{
    static const char* const ones[] = {"ZERO",    "ONE",     "TWO",       "THREE",    "FOUR",
                                       "FIVE",    "SIX",     "SEVEN",     "EIGHT",    "NINE",
                                       "TEN",     "ELEVEN",  "TWELVE",    "THIRTEEN", "FOURTEEN",
                                       "FIFTEEN", "SIXTEEN", "SEVENTEEN", "EIGHTEEN", "NINETEEN"};
    static const char* const tens[] = {"",      "",      "TWENTY",  "THIRTY", "FORTY",
                                       "FIFTY", "SIXTY", "SEVENTY", "EIGHTY", "NINETY"};
    if (n < 20)
        return ones[n];
    if (n < 100)
        return std::string(tens[n / 10]) + (n % 10 ? std::string("-") + ones[n % 10] : "");
    struct Scale
    {
        int64_t size;
        const char* name;
    };
    static const Scale scales[] = {
        {1000000000, "BILLION"}, {1000000, "MILLION"}, {1000, "THOUSAND"}, {100, "HUNDRED"}};
    for (const Scale& scale : scales) {
        if (n >= scale.size) {
            std::string text = spellNumber(n / scale.size) + " " + scale.name;
            if (n % scale.size)
                text += " " + spellNumber(n % scale.size);
            return text;
        }
    }
    return ones[0];
}

std::string spellOrdinal(int64_t n)
{
    std::string text = spellNumber(n);
    size_t start = text.find_last_of(" -") == std::string::npos ? 0 : text.find_last_of(" -") + 1;
    std::string last = text.substr(start);
    static const std::pair<const char*, const char*> irregular[] = {
        {"ONE", "FIRST"},    {"TWO", "SECOND"}, {"THREE", "THIRD"},   {"FIVE", "FIFTH"},
        {"EIGHT", "EIGHTH"}, {"NINE", "NINTH"}, {"TWELVE", "TWELFTH"}};
    for (const auto& [cardinal, ordinal] : irregular) {
        if (last == cardinal)
            return text.substr(0, start) + ordinal;
    }
    if (last.back() == 'Y')
        return text.substr(0, text.size() - 1) + "IETH";
    return text + "TH";
}

std::string spellYear(int year)
{
    int high = year / 100;
    int low = year % 100;
    if (year < 100)
        return spellNumber(year);
    if (low == 0)
        return high % 10 == 0 ? spellNumber(year) : spellNumber(high) + " HUNDRED";
    if (high % 10 == 0 && low < 10)
        return spellNumber(year);
    return spellNumber(high) + " " + spellNumber(low);
}

std::string ordinalSuffix(int64_t n)
{
    int64_t lastTwo = n % 100;
    if (lastTwo >= 11 && lastTwo <= 13)
        return "TH";
    switch (n % 10) {
    case 1:
        return "ST";
    case 2:
        return "ND";
    case 3:
        return "RD";
    default:
        return "TH";
    }
}

std::string padRight(std::string text, size_t width, bool fill)
{
    if (!fill && text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

std::string numberText(const DateFormat::Token& token, int64_t value, int width)
{
    if (token.spelled) {
        std::string words = token.ordinal ? spellOrdinal(value) : spellNumber(value);
        return applyCase(words, token.letterCase);
    }
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (!token.fill && int(digits.size()) < width)
        digits.insert(0, size_t(width) - digits.size(), '0');
    if (int(digits.size()) > width && width > 0 && token.element != Element::Julian &&
        token.element != Element::Year4 && token.element != Element::SignedYear &&
        token.element != Element::RoundYear4 && token.element != Element::IsoYear4)
        digits = digits.substr(digits.size() - size_t(width));
    if (token.ordinal)
        digits += applyCase(ordinalSuffix(value), token.suffixCase);
    return digits;
}

int twelveHour(int hour)
{
    int h = hour % 12;
    return h == 0 ? 12 : h;
}

std::string formatElement(const DateFormat::Token& token, const OraDate& date)
{
    switch (token.element) {
    case Element::SignedYear:
        return (token.fill ? "" : " ") + numberText(token, date.year, 4);
    case Element::Year4:
    case Element::RoundYear4:
        return numberText(token, date.year, 4);
    case Element::Year3:
        return numberText(token, date.year % 1000, 3);
    case Element::Year2:
    case Element::RoundYear2:
        return numberText(token, date.year % 100, 2);
    case Element::Year1:
        return numberText(token, date.year % 10, 1);
    case Element::YearComma: {
        std::string digits = numberText(token, date.year, 4);
        if (digits.size() >= 4 && isDigit(digits[0]))
            digits.insert(digits.size() - 3, ",");
        return digits;
    }
    case Element::SignedYearSpelled:
    case Element::YearSpelled:
        return applyCase(spellYear(date.year), token.letterCase);
    case Element::IsoYear4:
    case Element::IsoYear3:
    case Element::IsoYear2:
    case Element::IsoYear1: {
        int isoYear = 0;
        isoWeek(date, &isoYear);
        int width = token.element == Element::IsoYear4   ? 4
                    : token.element == Element::IsoYear3 ? 3
                    : token.element == Element::IsoYear2 ? 2
                                                         : 1;
        int modulo = width == 4 ? 10000 : width == 3 ? 1000 : width == 2 ? 100 : 10;
        return numberText(token, isoYear % modulo, width);
    }
    case Element::MonthName:
        return padRight(applyCase(kMonthNames[size_t(date.month - 1)], token.letterCase), 9, token.fill);
    case Element::MonthAbbrev:
        return applyCase(std::string(kMonthNames[size_t(date.month - 1)]).substr(0, 3), token.letterCase);
    case Element::Month:
        return numberText(token, date.month, 2);
    case Element::RomanMonth:
        return padRight(applyCase(kRomanMonths[size_t(date.month - 1)], token.letterCase), 4, token.fill);
    case Element::DayOfYear:
        return numberText(token, dayOfYear(date), 3);
    case Element::DayOfMonth:
        return numberText(token, date.day, 2);
    case Element::DayName:
        return padRight(applyCase(kDayNames[size_t(dayOfWeek(date) - 1)], token.letterCase), 9, token.fill);
    case Element::DayAbbrev:
        return applyCase(std::string(kDayNames[size_t(dayOfWeek(date) - 1)]).substr(0, 3), token.letterCase);
    case Element::DayOfWeek:
        return numberText(token, dayOfWeek(date), 1);
    case Element::Hour24:
        return numberText(token, date.hour, 2);
    case Element::Hour12:
        return numberText(token, twelveHour(date.hour), 2);
    case Element::MinuteElement:
        return numberText(token, date.minute, 2);
    case Element::SecondsOfDay:
        return numberText(token, secondsOfDay(date), 5);
    case Element::SecondElement:
        return numberText(token, date.second, 2);
    case Element::SignedCentury:
        return (token.fill ? "" : " ") + numberText(token, (date.year + 99) / 100, 2);
    case Element::Century:
        return numberText(token, (date.year + 99) / 100, 2);
    case Element::Quarter:
        return numberText(token, (date.month - 1) / 3 + 1, 1);
    case Element::WeekOfYear:
        return numberText(token, (dayOfYear(date) - 1) / 7 + 1, 2);
    case Element::WeekOfMonth:
        return numberText(token, (date.day - 1) / 7 + 1, 1);
    case Element::IsoWeek:
        return numberText(token, isoWeek(date), 2);
    case Element::Julian:
        return numberText(token, julianDayNumber(date), 7);
    case Element::Meridian:
        return applyCase(date.hour < 12 ? "AM" : "PM", token.letterCase);
    case Element::MeridianDots:
        return applyCase(date.hour < 12 ? "A.M." : "P.M.", token.letterCase);
    case Element::Era:
        return applyCase("AD", token.letterCase);
    case Element::EraDots:
        return applyCase("A.D.", token.letterCase);
    }
    return {};
}

// The state of one TO_DATE conversion.
class DateParser
{
public:
    DateParser(std::string_view text, const OraDate& now) : text_(text), now_(now) {}

    OraDate run(const std::vector<DateFormat::Token>& tokens);

private:
    enum Field
    {
        FYear,
        FMonth,
        FDay,
        FHour,
        FMinute,
        FSecond,
        FMeridian,
        FJulian,
        FDayOfYear,
        FSeconds,
        FWeekday,
        FCount
    };

    void skipBlanks()
    {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    bool atEnd() const { return pos_ >= text_.size(); }
    void set(Field field)
    {
        if (seen_[field])
            throwOra(1810, "format code appears twice");
        seen_[field] = true;
    }
    int64_t readNumber(const DateFormat::Token& token, int width, bool extendYear, bool nextIsNumeric);
    int readName(const char* const* names, size_t count, bool allowAbbrev, bool allowFull);
    void literal(const DateFormat::Token& token, bool nextIsNumeric);
    void element(const DateFormat::Token& token, bool nextIsNumeric);
    OraDate finish();

    std::string_view text_;
    OraDate now_;
    size_t pos_ = 0;
    bool lastFullWidth_ = false;
    std::array<bool, FCount> seen_{};
    int year_ = 0;
    int month_ = 0;
    int day_ = 0;
    int hour_ = 0;
    int minute_ = 0;
    int second_ = 0;
    int meridian_ = -1; // 0 AM, 1 PM
    bool twelveHourClock_ = false;
    bool twentyFourHourClock_ = false;
    int64_t julian_ = 0;
    int dayOfYear_ = 0;
    int secondsOfDay_ = 0;
};

int64_t DateParser::readNumber(const DateFormat::Token& token, int width, bool extendYear, bool nextIsNumeric)
{
    skipBlanks();
    if (atEnd() || !isDigit(text_[pos_]))
        throwOra(1858, "a non-numeric character was found where a numeric was expected");
    int64_t value = 0;
    int count = 0;
    while (!atEnd() && isDigit(text_[pos_]) && count < width) {
        value = value * 10 + (text_[pos_++] - '0');
        ++count;
    }
    // A four-digit year where two were asked for, unless the digits belong to
    // the next element ('YYMMDD').
    if (extendYear && count == width && !nextIsNumeric) {
        while (!atEnd() && isDigit(text_[pos_]) && count < 4) {
            value = value * 10 + (text_[pos_++] - '0');
            ++count;
        }
    }
    if (token.exact && count < width)
        throwOra(1862, "the numeric value does not match the length of the format item");
    lastFullWidth_ = count >= width;
    return value;
}

int DateParser::readName(const char* const* names, size_t count, bool allowAbbrev, bool allowFull)
{
    skipBlanks();
    // The longest match wins: a full name before its abbreviation.
    if (allowFull) {
        for (size_t i = 0; i < count; ++i) {
            if (startsWithNoCase(text_, pos_, names[i])) {
                pos_ += std::string_view(names[i]).size();
                return int(i) + 1;
            }
        }
    }
    if (allowAbbrev) {
        for (size_t i = 0; i < count; ++i) {
            if (startsWithNoCase(text_, pos_, std::string_view(names[i]).substr(0, 3))) {
                pos_ += 3;
                return int(i) + 1;
            }
        }
    }
    return 0;
}

void DateParser::literal(const DateFormat::Token& token, bool nextIsNumeric)
{
    if (token.quoted) {
        skipBlanks();
        std::string want;
        for (char c : token.text)
            want += upper(c);
        size_t start = want.find_first_not_of(' ');
        if (start == std::string::npos)
            return;
        want = want.substr(start);
        if (!startsWithNoCase(text_, pos_, want))
            throwOra(1861, "literal does not match format string");
        pos_ += want.size();
        return;
    }
    if (token.exact) {
        if (text_.substr(pos_, token.text.size()) != token.text)
            throwOra(1861, "literal does not match format string");
        pos_ += token.text.size();
        return;
    }
    // Any run of punctuation or blanks in the input matches punctuation or
    // blanks in the model; after an element given with all its digits the
    // punctuation may be left out.
    size_t start = pos_;
    while (!atEnd() && !isAlnum(text_[pos_]))
        ++pos_;
    if (pos_ > start || atEnd())
        return;
    bool blankOnly = token.text.find_first_not_of(' ') == std::string::npos;
    if (blankOnly || (lastFullWidth_ && nextIsNumeric && isDigit(text_[pos_])))
        return;
    throwOra(1861, "literal does not match format string");
}

void DateParser::element(const DateFormat::Token& token, bool nextIsNumeric)
{
    lastFullWidth_ = false;
    switch (token.element) {
    case Element::SignedYear:
    case Element::Year4:
    case Element::RoundYear4:
    case Element::YearComma: {
        set(FYear);
        skipBlanks();
        bool negative = false;
        if (token.element == Element::SignedYear && !atEnd() && (text_[pos_] == '-' || text_[pos_] == '+')) {
            negative = text_[pos_] == '-';
            ++pos_;
        }
        int64_t value = 0;
        if (token.element == Element::YearComma) {
            value = readNumber(token, 1, false, true);
            if (!atEnd() && text_[pos_] == ',')
                ++pos_;
            value = value * 1000 + readNumber(token, 3, false, nextIsNumeric);
        } else {
            value = readNumber(token, 4, false, nextIsNumeric);
        }
        if (negative || value == 0)
            throwOra(1841, "(full) year must be between -4713 and +9999, and not be 0");
        year_ = int(value);
        break;
    }
    case Element::Year3:
    case Element::Year2:
    case Element::Year1:
    case Element::RoundYear2: {
        set(FYear);
        int width = token.element == Element::Year3 ? 3 : token.element == Element::Year1 ? 1 : 2;
        size_t start = pos_;
        skipBlanks();
        start = pos_;
        int64_t value = readNumber(token, width, width == 2, nextIsNumeric);
        int digits = int(pos_ - start);
        if (digits > width) {
            year_ = int(value);
        } else if (token.element == Element::RoundYear2) {
            int century = now_.year / 100 * 100;
            int lastTwo = now_.year % 100;
            if (value < 50)
                year_ = int(lastTwo < 50 ? century + value : century + 100 + value);
            else
                year_ = int(lastTwo < 50 ? century - 100 + value : century + value);
        } else {
            int modulo = width == 3 ? 1000 : width == 2 ? 100 : 10;
            year_ = int(now_.year / modulo * modulo + value);
        }
        if (year_ == 0)
            throwOra(1841, "(full) year must be between -4713 and +9999, and not be 0");
        break;
    }
    case Element::Month:
    case Element::MonthName:
    case Element::MonthAbbrev:
    case Element::RomanMonth: {
        set(FMonth);
        skipBlanks();
        if (token.element == Element::Month && !atEnd() && isDigit(text_[pos_])) {
            int64_t value = readNumber(token, 2, false, nextIsNumeric);
            if (value < 1 || value > 12)
                throwOra(1843, "not a valid month");
            month_ = int(value);
            break;
        }
        if (token.element == Element::RomanMonth) {
            // Longest numeral first so that VIII is not read as V.
            static const int order[] = {8, 3, 7, 12, 2, 4, 6, 9, 11, 1, 5, 10};
            for (int m : order) {
                if (startsWithNoCase(text_, pos_, kRomanMonths[size_t(m - 1)])) {
                    pos_ += std::string_view(kRomanMonths[size_t(m - 1)]).size();
                    month_ = m;
                    break;
                }
            }
        } else {
            month_ = readName(kMonthNames.data(), kMonthNames.size(), true, true);
        }
        if (month_ == 0)
            throwOra(1843, "not a valid month");
        break;
    }
    case Element::DayOfMonth: {
        set(FDay);
        int64_t value = readNumber(token, 2, false, nextIsNumeric);
        if (value < 1 || value > 31)
            throwOra(1847, "day of month must be between 1 and last day of month");
        day_ = int(value);
        break;
    }
    case Element::DayOfYear: {
        set(FDayOfYear);
        int64_t value = readNumber(token, 3, false, nextIsNumeric);
        if (value < 1 || value > 366)
            throwOra(1848, "day of year must be between 1 and 365 (366 for leap year)");
        dayOfYear_ = int(value);
        break;
    }
    case Element::DayName:
    case Element::DayAbbrev: {
        set(FWeekday);
        if (readName(kDayNames.data(), kDayNames.size(), true, true) == 0)
            throwOra(1846, "not a valid day of the week");
        break;
    }
    case Element::DayOfWeek: {
        set(FWeekday);
        int64_t value = readNumber(token, 1, false, nextIsNumeric);
        if (value < 1 || value > 7)
            throwOra(1846, "not a valid day of the week");
        break;
    }
    case Element::Hour24: {
        set(FHour);
        int64_t value = readNumber(token, 2, false, nextIsNumeric);
        if (value > 23)
            throwOra(1850, "hour must be between 0 and 23");
        hour_ = int(value);
        twentyFourHourClock_ = true;
        break;
    }
    case Element::Hour12: {
        set(FHour);
        int64_t value = readNumber(token, 2, false, nextIsNumeric);
        if (value < 1 || value > 12)
            throwOra(1849, "hour must be between 1 and 12");
        hour_ = int(value);
        twelveHourClock_ = true;
        break;
    }
    case Element::MinuteElement: {
        set(FMinute);
        int64_t value = readNumber(token, 2, false, nextIsNumeric);
        if (value > 59)
            throwOra(1851, "minutes must be between 0 and 59");
        minute_ = int(value);
        break;
    }
    case Element::SecondElement: {
        set(FSecond);
        int64_t value = readNumber(token, 2, false, nextIsNumeric);
        if (value > 59)
            throwOra(1852, "seconds must be between 0 and 59");
        second_ = int(value);
        break;
    }
    case Element::SecondsOfDay: {
        set(FSeconds);
        int64_t value = readNumber(token, 5, false, nextIsNumeric);
        if (value > 86399)
            throwOra(1853, "seconds in day must be between 0 and 86399");
        secondsOfDay_ = int(value);
        break;
    }
    case Element::Julian: {
        set(FJulian);
        int64_t value = readNumber(token, 7, false, nextIsNumeric);
        if (value < 1 || value > 5373484)
            throwOra(1854, "julian date must be between 1 and 5373484");
        julian_ = value;
        break;
    }
    case Element::Meridian:
    case Element::MeridianDots: {
        set(FMeridian);
        skipBlanks();
        static const char* const forms[] = {"A.M.", "P.M.", "AM", "PM"};
        for (int i = 0; i < 4; ++i) {
            if (startsWithNoCase(text_, pos_, forms[i])) {
                pos_ += std::string_view(forms[i]).size();
                meridian_ = i % 2;
                break;
            }
        }
        if (meridian_ < 0)
            throwOra(1855, "AM/A.M. or PM/P.M. required");
        break;
    }
    case Element::Era:
    case Element::EraDots: {
        skipBlanks();
        if (startsWithNoCase(text_, pos_, "A.D."))
            pos_ += 4;
        else if (startsWithNoCase(text_, pos_, "AD"))
            pos_ += 2;
        else if (startsWithNoCase(text_, pos_, "BC") || startsWithNoCase(text_, pos_, "B.C."))
            throwOra(1841, "(full) year must be between -4713 and +9999, and not be 0");
        else
            throwOra(1856, "BC/B.C. or AD/A.D. required");
        break;
    }
    default:
        throwOra(1820, "format code cannot appear in date input format");
    }
}

OraDate DateParser::finish()
{
    OraDate result;
    if (seen_[FJulian]) {
        dateFromJulianDayNumber(julian_, result.year, result.month, result.day);
    } else {
        result.year = seen_[FYear] ? year_ : now_.year;
        if (seen_[FDayOfYear]) {
            int max = isLeapYear(result.year) ? 366 : 365;
            if (dayOfYear_ > max)
                throwOra(1848, "day of year must be between 1 and 365 (366 for leap year)");
            dateFromJulianDayNumber(julianDayNumber(result.year, 1, 1) + dayOfYear_ - 1, result.year,
                                    result.month, result.day);
        } else {
            result.month = seen_[FMonth] ? month_ : now_.month;
            result.day = seen_[FDay] ? day_ : 1;
        }
    }
    if (result.year < 1 || result.year > 9999)
        throwOra(1841, "(full) year must be between -4713 and +9999, and not be 0");
    if (!isValidDay(result.year, result.month, result.day))
        throwOra(1839, "date not valid for month specified");
    if (seen_[FSeconds]) {
        result.hour = secondsOfDay_ / 3600;
        result.minute = secondsOfDay_ / 60 % 60;
        result.second = secondsOfDay_ % 60;
        return result;
    }
    result.hour = hour_;
    if (meridian_ >= 0 && twentyFourHourClock_)
        throwOra(1818, "'HH24' precludes use of meridian indicator");
    if (meridian_ >= 0)
        result.hour = hour_ % 12 + (meridian_ == 1 ? 12 : 0);
    result.minute = minute_;
    result.second = second_;
    return result;
}

bool isNumericElement(const DateFormat::Token& token)
{
    if (token.literal)
        return false;
    switch (token.element) {
    case Element::MonthName:
    case Element::MonthAbbrev:
    case Element::RomanMonth:
    case Element::DayName:
    case Element::DayAbbrev:
    case Element::Meridian:
    case Element::MeridianDots:
    case Element::Era:
    case Element::EraDots:
    case Element::YearSpelled:
    case Element::SignedYearSpelled:
        return false;
    default:
        return true;
    }
}

OraDate DateParser::run(const std::vector<DateFormat::Token>& tokens)
{
    for (size_t i = 0; i < tokens.size(); ++i) {
        const DateFormat::Token& token = tokens[i];
        size_t before = pos_;
        skipBlanks();
        if (atEnd())
            break;
        pos_ = before;
        bool nextIsNumeric = false;
        for (size_t j = i + 1; j < tokens.size(); ++j) {
            if (!tokens[j].literal) {
                nextIsNumeric = isNumericElement(tokens[j]);
                break;
            }
            if (!tokens[j].quoted && j == i + 1 && !token.literal)
                break; // a separator follows: the element ends there
        }
        if (token.literal)
            literal(token, nextIsNumeric);
        else
            element(token, nextIsNumeric);
    }
    skipBlanks();
    if (!atEnd())
        throwOra(1830, "date format picture ends before converting entire input string");
    return finish();
}

} // namespace

DateFormat DateFormat::compile(std::string_view model)
{
    DateFormat result;
    bool fill = false;
    bool exact = false;
    size_t i = 0;
    auto addLiteral = [&](std::string text, bool quoted) {
        Token token;
        token.literal = true;
        token.text = std::move(text);
        token.quoted = quoted;
        token.fill = fill;
        token.exact = exact;
        result.tokens_.push_back(std::move(token));
    };
    while (i < model.size()) {
        char c = model[i];
        if (c == '"') {
            size_t end = model.find('"', i + 1);
            if (end == std::string_view::npos)
                throwOra(1821, "date format not recognized");
            addLiteral(std::string(model.substr(i + 1, end - i - 1)), true);
            i = end + 1;
            continue;
        }
        if (startsWithNoCase(model, i, "FM")) {
            fill = !fill;
            i += 2;
            continue;
        }
        if (startsWithNoCase(model, i, "FX")) {
            exact = !exact;
            i += 2;
            continue;
        }
        bool matched = false;
        if (isLetter(c)) {
            for (const ElementName& candidate : kElementNames) {
                if (!startsWithNoCase(model, i, candidate.name))
                    continue;
                size_t length = std::string_view(candidate.name).size();
                Token token;
                token.element = candidate.element;
                token.letterCase = caseOf(model.substr(i, length));
                token.fill = fill;
                token.exact = exact;
                i += length;
                // Suffixes: TH, SP, SPTH, THSP.
                for (int k = 0; k < 2; ++k) {
                    if (!token.ordinal && startsWithNoCase(model, i, "TH")) {
                        token.ordinal = true;
                        token.suffixCase = caseOf(model.substr(i, 2));
                        i += 2;
                    } else if (!token.spelled && startsWithNoCase(model, i, "SP")) {
                        token.spelled = true;
                        i += 2;
                    }
                }
                result.tokens_.push_back(token);
                matched = true;
                break;
            }
            if (!matched)
                throwOra(1821, "date format not recognized");
            continue;
        }
        if (isDigit(c) || static_cast<unsigned char>(c) >= 0x80)
            throwOra(1821, "date format not recognized");
        // Punctuation and blanks: consecutive ones form one literal.
        std::string text;
        while (i < model.size() && !isAlnum(model[i]) && model[i] != '"')
            text += model[i++];
        addLiteral(std::move(text), false);
    }
    return result;
}

std::string DateFormat::format(const OraDate& date) const
{
    std::string text;
    for (const Token& token : tokens_)
        text += token.literal ? token.text : formatElement(token, date);
    return text;
}

OraDate DateFormat::parse(std::string_view text, const OraDate& now) const
{
    return DateParser(text, now).run(tokens_);
}

std::string formatDate(const OraDate& date, std::string_view model)
{
    return DateFormat::compile(model).format(date);
}

OraDate parseDate(std::string_view text, std::string_view model, const OraDate& now)
{
    return DateFormat::compile(model).parse(text, now);
}

} // namespace vesk::emu
