#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::emu {

// An Oracle DATE: a date and a time to the second. Stored as the canonical text
// "YYYY-MM-DD HH24:MI:SS" (years 1..9999, so that text order is time order).
//
// The calendar is Oracle's: Gregorian from 15 October 1582, Julian before it
// (4 to 14 October 1582 do not exist). Day numbers are Julian day numbers as
// Oracle's 'J' format gives them (1 January 2000 is 2451545).
struct OraDate
{
    int year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const OraDate&) const = default;
};

// Strictly "YYYY-MM-DD HH24:MI:SS" with a valid date; false otherwise.
bool parseCanonicalDate(std::string_view text, OraDate& date);
std::string canonicalDateText(const OraDate& date);

bool isLeapYear(int year);
int daysInMonth(int year, int month);
// A real day of Oracle's calendar (checks the October 1582 gap).
bool isValidDay(int year, int month, int day);
int64_t julianDayNumber(int year, int month, int day);
void dateFromJulianDayNumber(int64_t jdn, int& year, int& month, int& day);
int64_t julianDayNumber(const OraDate& date);

// Seconds since the start of Julian day 0; the unit of date arithmetic.
int64_t dateToSeconds(const OraDate& date);
// Throws ORA-01841 outside years 1..9999.
OraDate secondsToDate(int64_t seconds);

int secondsOfDay(const OraDate& date);
int dayOfYear(const OraDate& date);
// 1 = Sunday ... 7 = Saturday (Oracle's D for the AMERICAN territory).
int dayOfWeek(const OraDate& date);
// ISO 8601 week and its year.
int isoWeek(const OraDate& date, int* isoYear = nullptr);

// DATE + days, rounded to the second; ORA-01841 when the year leaves 1..9999.
OraDate addDays(const OraDate& date, double days);
// DATE - DATE in days.
double daysBetween(const OraDate& later, const OraDate& earlier);
OraDate addMonths(const OraDate& date, int64_t months);
double monthsBetween(const OraDate& first, const OraDate& second);
OraDate lastDay(const OraDate& date);
// weekday 1 = Sunday ... 7 = Saturday.
OraDate nextDay(const OraDate& date, int weekday);
// English day name or abbreviation, any case, to 1..7; 0 when none.
int weekdayFromName(std::string_view name);

// TRUNC(date, fmt) and ROUND(date, fmt); ORA-01821 for a format they do not know.
OraDate truncDate(const OraDate& date, std::string_view format);
OraDate roundDate(const OraDate& date, std::string_view format);

} // namespace vesk::emu
