#include "emulator/values/oracle_date.h"

#include "emulator/ora_error.h"

#include <cctype>
#include <cmath>

namespace vesk::emu {

namespace {

constexpr int64_t kGregorianStart = 2299161; // 15 October 1582
constexpr int64_t kSecondsPerDay = 86400;

bool isGregorian(int year, int month, int day)
{
    if (year != 1582)
        return year > 1582;
    if (month != 10)
        return month > 10;
    return day >= 15;
}

[[noreturn]] void throwYearRange()
{
    throw oraError(1841, "(full) year must be between -4713 and +9999, and not be 0");
}

int readDigits(std::string_view text, size_t at, size_t count)
{
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::string upperAscii(std::string_view text)
{
    std::string result;
    for (char c : text) {
        if (c != ' ')
            result += char(std::toupper(static_cast<unsigned char>(c)));
    }
    return result;
}

OraDate dateOnly(int year, int month, int day)
{
    OraDate result;
    result.year = year;
    result.month = month;
    result.day = day;
    return result;
}

OraDate dateOfDayNumber(int64_t jdn)
{
    OraDate result;
    dateFromJulianDayNumber(jdn, result.year, result.month, result.day);
    return result;
}

OraDate isoYearStart(int isoYear)
{
    // The Monday of the week that holds 4 January.
    int64_t jan4 = julianDayNumber(isoYear, 1, 4);
    return dateOfDayNumber(jan4 - jan4 % 7);
}

enum class Unit
{
    Century,
    Year,
    IsoYear,
    Quarter,
    Month,
    Week,
    IsoWeek,
    MonthWeek,
    Day,
    StartOfWeek,
    Hour,
    Minute
};

Unit unitOf(std::string_view format)
{
    std::string f = upperAscii(format);
    if (f == "CC" || f == "SCC")
        return Unit::Century;
    if (f == "SYYYY" || f == "YYYY" || f == "YEAR" || f == "SYEAR" || f == "YYY" || f == "YY" || f == "Y")
        return Unit::Year;
    if (f == "IYYY" || f == "IYY" || f == "IY" || f == "I")
        return Unit::IsoYear;
    if (f == "Q")
        return Unit::Quarter;
    if (f == "MONTH" || f == "MON" || f == "MM" || f == "RM")
        return Unit::Month;
    if (f == "WW")
        return Unit::Week;
    if (f == "IW")
        return Unit::IsoWeek;
    if (f == "W")
        return Unit::MonthWeek;
    if (f == "DDD" || f == "DD" || f == "J")
        return Unit::Day;
    if (f == "DAY" || f == "DY" || f == "D")
        return Unit::StartOfWeek;
    if (f == "HH" || f == "HH12" || f == "HH24")
        return Unit::Hour;
    if (f == "MI")
        return Unit::Minute;
    throw oraError(1821, "date format not recognized");
}

OraDate truncTo(const OraDate& date, Unit unit)
{
    int64_t jdn = julianDayNumber(date);
    switch (unit) {
    case Unit::Century:
        return dateOnly((date.year - 1) / 100 * 100 + 1, 1, 1);
    case Unit::Year:
        return dateOnly(date.year, 1, 1);
    case Unit::IsoYear: {
        int isoYear = 0;
        isoWeek(date, &isoYear);
        return isoYearStart(isoYear);
    }
    case Unit::Quarter:
        return dateOnly(date.year, (date.month - 1) / 3 * 3 + 1, 1);
    case Unit::Month:
        return dateOnly(date.year, date.month, 1);
    case Unit::Week:
        return dateOfDayNumber(jdn - (jdn - julianDayNumber(date.year, 1, 1)) % 7);
    case Unit::IsoWeek:
        return dateOfDayNumber(jdn - jdn % 7);
    case Unit::MonthWeek:
        return dateOfDayNumber(jdn - (date.day - 1) % 7);
    case Unit::Day:
        return dateOnly(date.year, date.month, date.day);
    case Unit::StartOfWeek:
        return dateOfDayNumber(jdn - (dayOfWeek(date) - 1));
    case Unit::Hour: {
        OraDate result = dateOnly(date.year, date.month, date.day);
        result.hour = date.hour;
        return result;
    }
    case Unit::Minute: {
        OraDate result = date;
        result.second = 0;
        return result;
    }
    }
    return date;
}

} // namespace

bool isLeapYear(int year)
{
    if (year <= 1582)
        return year % 4 == 0;
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && isLeapYear(year))
        return 29;
    return days[(month - 1) % 12];
}

bool isValidDay(int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return false;
    return !(year == 1582 && month == 10 && day > 4 && day < 15);
}

int64_t julianDayNumber(int year, int month, int day)
{
    int64_t a = (14 - month) / 12;
    int64_t y = int64_t(year) + 4800 - a;
    int64_t m = month + 12 * a - 3;
    int64_t common = day + (153 * m + 2) / 5 + 365 * y + y / 4;
    if (isGregorian(year, month, day))
        return common - y / 100 + y / 400 - 32045;
    return common - 32083;
}

void dateFromJulianDayNumber(int64_t jdn, int& year, int& month, int& day)
{
    int64_t b = 0;
    int64_t c = 0;
    if (jdn >= kGregorianStart) {
        int64_t a = jdn + 32044;
        b = (4 * a + 3) / 146097;
        c = a - 146097 * b / 4;
    } else {
        c = jdn + 32082;
    }
    int64_t d = (4 * c + 3) / 1461;
    int64_t e = c - 1461 * d / 4;
    int64_t m = (5 * e + 2) / 153;
    day = int(e - (153 * m + 2) / 5 + 1);
    month = int(m + 3 - 12 * (m / 10));
    year = int(100 * b + d - 4800 + m / 10);
}

int64_t julianDayNumber(const OraDate& date)
{
    return julianDayNumber(date.year, date.month, date.day);
}

bool parseCanonicalDate(std::string_view text, OraDate& date)
{
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':')
        return false;
    OraDate result;
    result.year = readDigits(text, 0, 4);
    result.month = readDigits(text, 5, 2);
    result.day = readDigits(text, 8, 2);
    result.hour = readDigits(text, 11, 2);
    result.minute = readDigits(text, 14, 2);
    result.second = readDigits(text, 17, 2);
    if (!isValidDay(result.year, result.month, result.day) || result.hour < 0 || result.hour > 23 ||
        result.minute < 0 || result.minute > 59 || result.second < 0 || result.second > 59)
        return false;
    date = result;
    return true;
}

std::string canonicalDateText(const OraDate& date)
{
    std::string text = "0000-00-00 00:00:00";
    auto put = [&text](size_t at, int value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            text[at + size_t(i)] = char('0' + value % 10);
            value /= 10;
        }
    };
    put(0, date.year, 4);
    put(5, date.month, 2);
    put(8, date.day, 2);
    put(11, date.hour, 2);
    put(14, date.minute, 2);
    put(17, date.second, 2);
    return text;
}

int64_t dateToSeconds(const OraDate& date)
{
    return julianDayNumber(date) * kSecondsPerDay + secondsOfDay(date);
}

OraDate secondsToDate(int64_t seconds)
{
    static const int64_t first = julianDayNumber(1, 1, 1) * kSecondsPerDay;
    static const int64_t last = (julianDayNumber(9999, 12, 31) + 1) * kSecondsPerDay;
    if (seconds < first || seconds >= last)
        throwYearRange();
    OraDate result = dateOfDayNumber(seconds / kSecondsPerDay);
    int rest = int(seconds % kSecondsPerDay);
    result.hour = rest / 3600;
    result.minute = rest / 60 % 60;
    result.second = rest % 60;
    return result;
}

int secondsOfDay(const OraDate& date)
{
    return date.hour * 3600 + date.minute * 60 + date.second;
}

int dayOfYear(const OraDate& date)
{
    return int(julianDayNumber(date) - julianDayNumber(date.year, 1, 1)) + 1;
}

int dayOfWeek(const OraDate& date)
{
    return int((julianDayNumber(date) + 1) % 7) + 1;
}

int isoWeek(const OraDate& date, int* isoYear)
{
    int64_t jdn = julianDayNumber(date);
    int64_t thursday = jdn - jdn % 7 + 3;
    OraDate t = dateOfDayNumber(thursday);
    if (isoYear)
        *isoYear = t.year;
    return int((thursday - julianDayNumber(t.year, 1, 1)) / 7) + 1;
}

OraDate addDays(const OraDate& date, double days)
{
    double seconds = std::round(days * double(kSecondsPerDay));
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15)
        throwYearRange();
    return secondsToDate(dateToSeconds(date) + int64_t(seconds));
}

double daysBetween(const OraDate& later, const OraDate& earlier)
{
    return double(dateToSeconds(later) - dateToSeconds(earlier)) / double(kSecondsPerDay);
}

OraDate addMonths(const OraDate& date, int64_t months)
{
    int64_t total = int64_t(date.year) * 12 + (date.month - 1) + months;
    if (total < 12 || total >= 10000 * 12)
        throwYearRange();
    OraDate result = date;
    result.year = int(total / 12);
    result.month = int(total % 12) + 1;
    int last = daysInMonth(result.year, result.month);
    if (date.day == daysInMonth(date.year, date.month) || date.day > last)
        result.day = last;
    return result;
}

double monthsBetween(const OraDate& first, const OraDate& second)
{
    double months = (first.year - second.year) * 12.0 + (first.month - second.month);
    bool bothLast = first.day == daysInMonth(first.year, first.month) &&
                    second.day == daysInMonth(second.year, second.month);
    if (first.day == second.day || bothLast)
        return months;
    double days = (first.day - second.day) + (secondsOfDay(first) - secondsOfDay(second)) / 86400.0;
    return months + days / 31.0;
}

OraDate lastDay(const OraDate& date)
{
    OraDate result = date;
    result.day = daysInMonth(date.year, date.month);
    return result;
}

OraDate nextDay(const OraDate& date, int weekday)
{
    int ahead = (weekday - dayOfWeek(date) + 7) % 7;
    if (ahead == 0)
        ahead = 7;
    OraDate result = dateOfDayNumber(julianDayNumber(date) + ahead);
    result.hour = date.hour;
    result.minute = date.minute;
    result.second = date.second;
    if (result.year > 9999)
        throwYearRange();
    return result;
}

int weekdayFromName(std::string_view name)
{
    static const char* const names[] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                        "THURSDAY", "FRIDAY", "SATURDAY"};
    std::string upper = upperAscii(name);
    for (int i = 0; i < 7; ++i) {
        std::string_view full = names[i];
        if (upper == full || upper == full.substr(0, 3))
            return i + 1;
    }
    return 0;
}

OraDate truncDate(const OraDate& date, std::string_view format)
{
    return truncTo(date, unitOf(format));
}

OraDate roundDate(const OraDate& date, std::string_view format)
{
    Unit unit = unitOf(format);
    OraDate start = truncTo(date, unit);
    switch (unit) {
    case Unit::Century:
        return date.year - start.year >= 50 ? dateOnly(start.year + 100, 1, 1) : start;
    case Unit::Year:
        return date.month >= 7 ? dateOnly(date.year + 1, 1, 1) : start;
    case Unit::IsoYear: {
        OraDate next = isoYearStart(start.year + (start.month == 12 ? 2 : 1));
        return dateToSeconds(date) - dateToSeconds(start) >= dateToSeconds(next) - dateToSeconds(date)
                   ? next
                   : start;
    }
    case Unit::Quarter: {
        int middle = start.month + 1;
        if (date.month > middle || (date.month == middle && date.day >= 16))
            return addMonths(start, 3);
        return start;
    }
    case Unit::Month:
        return date.day >= 16 ? addMonths(start, 1) : start;
    case Unit::Week:
    case Unit::IsoWeek:
    case Unit::MonthWeek:
    case Unit::StartOfWeek: {
        int64_t half = 7 * kSecondsPerDay / 2;
        return dateToSeconds(date) - dateToSeconds(start) >= half ? addDays(start, 7) : start;
    }
    case Unit::Day:
        return date.hour >= 12 ? addDays(start, 1) : start;
    case Unit::Hour:
        return date.minute >= 30 ? secondsToDate(dateToSeconds(start) + 3600) : start;
    case Unit::Minute:
        return date.second >= 30 ? secondsToDate(dateToSeconds(start) + 60) : start;
    }
    return start;
}

} // namespace vesk::emu
