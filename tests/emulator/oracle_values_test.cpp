#include "emulator/ora_error.h"
#include "emulator/values/oracle_date.h"
#include "emulator/values/oracle_number.h"

#include <gtest/gtest.h>

using namespace vesk::emu;

namespace {

struct DoubleCase
{
    double value;
    const char* text;
};

TEST(OraValueNumber, PrintsDoublesInOraclesShortestForm)
{
    const DoubleCase cases[] = {
        {0.5, ".5"},
        {-0.5, "-.5"},
        {1e-7, ".0000001"},
        {2.0, "2"},
        {100.0, "100"},
        {0.1 + 0.2, ".3"},               // no binary noise
        {1.0 / 3.0, ".333333333333333"}, // 15 significant digits
        {123.456, "123.456"},
        {-1234.5, "-1234.5"},
        {1e20, "100000000000000000000"},
        {1.5e45, "1.5E+45"}, // beyond 40 characters: scientific
        {0.0, "0"},
        {-0.0, "0"},
    };
    for (const DoubleCase& c : cases)
        EXPECT_EQ(formatNumber(c.value), c.text) << c.value;
    EXPECT_EQ(formatNumber(int64_t(-9223372036854775807LL - 1)), "-9223372036854775808");
}

TEST(OraValueNumber, ParsesTextAsToNumberWithoutModel)
{
    struct Case
    {
        const char* text;
        const char* printed; // nullptr: not a number
    } cases[] = {
        {" 12 ", "12"},      {"+5", "5"},    {"-.5", "-.5"},  {"5.", "5"},      {"1e3", "1000"},
        {"1.5E-3", ".0015"}, {"007", "7"},   {"0.000", "0"},  {"abc", nullptr}, {"1,000", nullptr},
        {"", nullptr},       {".", nullptr}, {"1e", nullptr}, {"--1", nullptr}, {"1 2", nullptr},
    };
    for (const Case& c : cases) {
        std::optional<Decimal> value = parseDecimal(c.text);
        if (!c.printed) {
            EXPECT_FALSE(value.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(formatDecimal(*value), c.printed) << c.text;
    }
}

TEST(OraValueNumber, RoundsHalfAwayFromZeroOnDecimalDigits)
{
    auto round = [](const char* text, int scale) {
        return formatDecimal(roundDecimal(*parseDecimal(text), scale));
    };
    auto trunc = [](const char* text, int scale) {
        return formatDecimal(truncDecimal(*parseDecimal(text), scale));
    };
    EXPECT_EQ(round("15.193", 1), "15.2");
    EXPECT_EQ(round("15.193", -1), "20");
    EXPECT_EQ(round("2.675", 2), "2.68"); // exact decimal, not the binary 2.67499...
    EXPECT_EQ(round("-2.5", 0), "-3");
    EXPECT_EQ(round("999.995", 2), "1000");
    EXPECT_EQ(round("0.4", 0), "0");
    EXPECT_EQ(round("0.5", 0), "1");
    EXPECT_EQ(round("449", -3), "0");
    EXPECT_EQ(round("500", -3), "1000");
    EXPECT_EQ(trunc("15.79", 1), "15.7");
    EXPECT_EQ(trunc("15.79", -1), "10");
    EXPECT_EQ(trunc("-15.79", 0), "-15");
    EXPECT_EQ(formatDecimal(decimalFromDouble(2.675)), "2.675");
}

TEST(OraValueNumber, KeepsWholeValuesAsIntegers)
{
    SqlNumber whole = normalizeReal(3.0);
    EXPECT_TRUE(whole.isInteger);
    EXPECT_EQ(whole.integer, 3);
    SqlNumber seconds = normalizeReal((1.0 / 24.0) * 86400.0);
    EXPECT_TRUE(seconds.isInteger);
    EXPECT_EQ(seconds.integer, 3600);
    SqlNumber fraction = normalizeReal(0.1 + 0.2);
    EXPECT_FALSE(fraction.isInteger);
    EXPECT_EQ(fraction.real, 0.3);
    SqlNumber big = toSqlNumber(*parseDecimal("12345678901234567890"));
    EXPECT_FALSE(big.isInteger); // beyond 64 bits
    EXPECT_THROW(decimalFromDouble(1.0 / 0.0), OraError);
}

OraDate date(int y, int m, int d, int hh = 0, int mi = 0, int ss = 0)
{
    return OraDate{y, m, d, hh, mi, ss};
}

TEST(OraValueDate, CanonicalTextIsStrict)
{
    OraDate parsed;
    EXPECT_TRUE(parseCanonicalDate("2000-02-29 23:59:59", parsed));
    EXPECT_EQ(parsed, date(2000, 2, 29, 23, 59, 59));
    EXPECT_EQ(canonicalDateText(date(99, 1, 2, 3, 4, 5)), "0099-01-02 03:04:05");
    const char* bad[] = {"2001-02-29 00:00:00", "2000-01-01",          "2000-13-01 00:00:00",
                         "2000-01-01 24:00:00", "2000-01-01T00:00:00", "1582-10-10 00:00:00",
                         "0000-01-01 00:00:00"};
    for (const char* text : bad)
        EXPECT_FALSE(parseCanonicalDate(text, parsed)) << text;
}

TEST(OraValueDate, UsesOraclesCalendarAndJulianDays)
{
    EXPECT_EQ(julianDayNumber(2000, 1, 1), 2451545);
    // The Gregorian reform: 4 October 1582 is followed by 15 October.
    EXPECT_EQ(julianDayNumber(1582, 10, 15) - julianDayNumber(1582, 10, 4), 1);
    EXPECT_TRUE(isLeapYear(1500)); // Julian rule before the reform
    EXPECT_FALSE(isLeapYear(1900));
    EXPECT_TRUE(isLeapYear(2000));
    EXPECT_EQ(dayOfWeek(date(2026, 3, 5)), 5); // Thursday; 1 is Sunday
    EXPECT_EQ(addDays(date(1582, 10, 4), 1), date(1582, 10, 15));
    EXPECT_THROW(addDays(date(9999, 12, 31), 1), OraError);
}

TEST(OraValueDate, Arithmetic)
{
    EXPECT_EQ(addDays(date(2000, 1, 1), 1.0 / 24), date(2000, 1, 1, 1));
    EXPECT_EQ(addDays(date(2000, 1, 1), 1.0 / (24 * 12)), date(2000, 1, 1, 0, 5));
    EXPECT_EQ(addDays(date(2000, 3, 1), -1), date(2000, 2, 29));
    EXPECT_DOUBLE_EQ(daysBetween(date(2000, 1, 2, 12), date(2000, 1, 1)), 1.5);

    struct MonthCase
    {
        OraDate from;
        int months;
        OraDate to;
    } months[] = {
        {date(2000, 1, 31, 10), 1, date(2000, 2, 29, 10)}, // the target month is shorter
        {date(2000, 2, 29), 1, date(2000, 3, 31)},         // last day stays last day
        {date(2001, 2, 28), 12, date(2002, 2, 28)},        {date(2000, 3, 15), -1, date(2000, 2, 15)},
        {date(2000, 1, 30), 1, date(2000, 2, 29)},         {date(1999, 12, 31), 2, date(2000, 2, 29)},
    };
    for (const MonthCase& c : months)
        EXPECT_EQ(addMonths(c.from, c.months), c.to) << canonicalDateText(c.from) << " + " << c.months;

    EXPECT_NEAR(monthsBetween(date(1995, 2, 2), date(1995, 1, 1)), 1.03225806451613, 1e-12);
    EXPECT_EQ(monthsBetween(date(2000, 3, 31), date(2000, 2, 29)), 1);     // both last days
    EXPECT_EQ(monthsBetween(date(2000, 3, 15, 18), date(2000, 1, 15)), 2); // same day: time ignored
    EXPECT_NEAR(monthsBetween(date(2000, 1, 15, 12), date(2000, 1, 1)), 14.5 / 31, 1e-12);
    EXPECT_NEAR(monthsBetween(date(2000, 1, 1), date(2000, 1, 15, 12)), -14.5 / 31, 1e-12);

    EXPECT_EQ(lastDay(date(2000, 2, 10, 8)), date(2000, 2, 29, 8));
    EXPECT_EQ(nextDay(date(2026, 3, 5, 10), weekdayFromName("monday")), date(2026, 3, 9, 10));
    EXPECT_EQ(nextDay(date(2026, 3, 5), weekdayFromName("THU")), date(2026, 3, 12));
    EXPECT_EQ(weekdayFromName("Thurs"), 0);
}

TEST(OraValueDate, TruncAndRound)
{
    OraDate d = date(2026, 3, 5, 14, 7, 39);
    struct Case
    {
        const char* format;
        OraDate trunc;
        OraDate round;
    } cases[] = {
        {"DD", date(2026, 3, 5), date(2026, 3, 6)},
        {"MM", date(2026, 3, 1), date(2026, 3, 1)},
        {"mon", date(2026, 3, 1), date(2026, 3, 1)},
        {"YYYY", date(2026, 1, 1), date(2026, 1, 1)},
        {"Q", date(2026, 1, 1), date(2026, 4, 1)},
        {"HH24", date(2026, 3, 5, 14), date(2026, 3, 5, 14)},
        {"MI", date(2026, 3, 5, 14, 7), date(2026, 3, 5, 14, 8)},
        {"DAY", date(2026, 3, 1), date(2026, 3, 8)},
        {"IW", date(2026, 3, 2), date(2026, 3, 9)},
        {"WW", date(2026, 3, 5), date(2026, 3, 5)},
        {"CC", date(2001, 1, 1), date(2001, 1, 1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(truncDate(d, c.format), c.trunc) << c.format;
        EXPECT_EQ(roundDate(d, c.format), c.round) << c.format;
    }
    EXPECT_EQ(roundDate(date(2026, 7, 1), "YEAR"), date(2027, 1, 1));
    EXPECT_EQ(roundDate(date(2026, 6, 30, 23), "YEAR"), date(2026, 1, 1));
    EXPECT_EQ(roundDate(date(2026, 3, 16), "MM"), date(2026, 4, 1));
    EXPECT_EQ(roundDate(date(2026, 2, 15), "Q"), date(2026, 1, 1));
    EXPECT_EQ(roundDate(date(2026, 2, 16), "Q"), date(2026, 4, 1));
    try {
        truncDate(d, "XX");
        FAIL();
    } catch (const OraError& error) {
        EXPECT_EQ(error.code(), 1821);
    }
}

} // namespace
