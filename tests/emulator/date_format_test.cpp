#include "emulator/ora_error.h"
#include "emulator/values/date_format.h"

#include <gtest/gtest.h>

using namespace vesk::emu;

namespace {

const OraDate kSample{2026, 3, 5, 14, 7, 9}; // a Thursday
const OraDate kNow{2026, 3, 5, 14, 7, 9};

int errorCode(const std::function<void()>& action)
{
    try {
        action();
    } catch (const OraError& error) {
        return error.code();
    }
    return 0;
}

TEST(OraDateFormat, FormatsEveryElement)
{
    struct Case
    {
        const char* model;
        const char* text;
    } cases[] = {
        {"DD.MM.YYYY", "05.03.2026"},
        {"DD.MM.YYYY HH24:MI:SS", "05.03.2026 14:07:09"},
        {"YYYY-MM-DD:HH24:MI:SS", "2026-03-05:14:07:09"},
        {"DD-MON-RR", "05-MAR-26"},
        {"Mon", "Mar"},
        {"mon", "mar"},
        {"MONTH", "MARCH    "},
        {"Month DD", "March     05"},
        {"fmMonth DD", "March 5"},
        {"fmDD.MM.YYYY", "5.3.2026"},
        {"HH:MI AM", "02:07 PM"},
        {"HH12:MI a.m.", "02:07 p.m."},
        {"HH24", "14"},
        {"MI", "07"},
        {"SSSSS", "50829"},
        {"D DY Dy DAY", "5 THU Thu THURSDAY "},
        {"fmDay", "Thursday"},
        {"DDD WW IW W Q", "064 10 10 1 1"},
        {"J", "2461105"},
        {"YY YYY Y Y,YYY RRRR", "26 026 6 2,026 2026"},
        {"CC AD", "21 AD"},
        {"RM", "III "},
        {"\"Today is\" DD", "Today is 05"},
        {"DDTH", "05TH"},
        {"fmDDth", "5th"},
        {"DDSP", "FIVE"},
        {"fmDdspth", "Fifth"},
        {"YEAR", "TWENTY TWENTY-SIX"},
        {"HH24MISS", "140709"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatDate(kSample, c.model), c.text) << c.model;
    EXPECT_EQ(formatDate(OraDate{2000, 1, 1, 0, 0, 0}, "J HH:MI AM"), "2451545 12:00 AM");
    EXPECT_EQ(formatDate(OraDate{2000, 1, 1, 12, 0, 0}, "HH12 PM"), "12 PM");
}

TEST(OraDateFormat, RejectsUnknownElements)
{
    const char* models[] = {"DD.XX", "FF", "YYYY-MM-DD\"T", "DD.MM.YYYY 5", "SSS"};
    for (const char* model : models)
        EXPECT_EQ(errorCode([&] { DateFormat::compile(model); }), 1821) << model;
}

TEST(OraDateFormat, ParsesLeniently)
{
    struct Case
    {
        const char* text;
        const char* model;
        OraDate date;
    } cases[] = {
        {"1.1.2000", "DD.MM.YYYY", {2000, 1, 1, 0, 0, 0}},
        {"01.01.2000 13:45", "DD.MM.YYYY HH24:MI", {2000, 1, 1, 13, 45, 0}},
        {"31.12.1999 23:59:58", "DD.MM.YYYY HH24:MI:SS", {1999, 12, 31, 23, 59, 58}},
        {"01.01.2000", "DD.MM.YYYY HH24:MI:SS", {2000, 1, 1, 0, 0, 0}}, // time left out
        {"10:30", "HH24:MI", {2026, 3, 1, 10, 30, 0}},                  // first day of the current month
        {"9:5", "HH24:MI", {2026, 3, 1, 9, 5, 0}},
        {"01/02/2003", "DD.MM.YYYY", {2003, 2, 1, 0, 0, 0}}, // any punctuation
        {"01012000", "DD.MM.YYYY", {2000, 1, 1, 0, 0, 0}},   // punctuation left out
        {"20000102", "YYYYMMDD", {2000, 1, 2, 0, 0, 0}},
        {" 5-mar-2026 ", "DD-MON-YYYY", {2026, 3, 5, 0, 0, 0}},
        {"05-March-2026", "DD-MON-YYYY", {2026, 3, 5, 0, 0, 0}},
        {"05-MAR-2026", "DD-MM-YYYY", {2026, 3, 5, 0, 0, 0}}, // MM takes a name
        {"March 5, 2026", "Month DD, YYYY", {2026, 3, 5, 0, 0, 0}},
        {"01-JAN-99", "DD-MON-RR", {1999, 1, 1, 0, 0, 0}},
        {"01-JAN-49", "DD-MON-RR", {2049, 1, 1, 0, 0, 0}},
        {"01-JAN-1949", "DD-MON-RR", {1949, 1, 1, 0, 0, 0}},
        {"01-JAN-99", "DD-MON-YY", {2099, 1, 1, 0, 0, 0}},
        {"01-01-99", "DD-MM-YYYY", {99, 1, 1, 0, 0, 0}},
        {"10:30 PM", "HH:MI AM", {2026, 3, 1, 22, 30, 0}},
        {"12:15 a.m.", "HH12:MI AM", {2026, 3, 1, 0, 15, 0}},
        {"12:15", "HH:MI", {2026, 3, 1, 12, 15, 0}},
        {"2451545", "J", {2000, 1, 1, 0, 0, 0}},
        {"2000 060", "YYYY DDD", {2000, 2, 29, 0, 0, 0}},
        {"2000-01-01T10:00", "YYYY-MM-DD\"T\"HH24:MI", {2000, 1, 1, 10, 0, 0}},
        {"Saturday 01.01.2000", "DAY DD.MM.YYYY", {2000, 1, 1, 0, 0, 0}},
        {"III.2000", "RM.YYYY", {2000, 3, 1, 0, 0, 0}},
        {"50000", "SSSSS", {2026, 3, 1, 13, 53, 20}},
    };
    for (const Case& c : cases) {
        try {
            EXPECT_EQ(canonicalDateText(parseDate(c.text, c.model, kNow)), canonicalDateText(c.date))
                << c.text << " / " << c.model;
        } catch (const OraError& error) {
            ADD_FAILURE() << c.text << " / " << c.model << ": " << error.message();
        }
    }
}

TEST(OraDateFormat, ReportsOraclesErrors)
{
    struct Case
    {
        const char* text;
        const char* model;
        int code;
    } cases[] = {
        {"2000-01-01", "DD-MON-RR", 1861},   // ISO text against the default mask
        {"01-01-2000", "DD-MON-YYYY", 1843}, // a number where a month name belongs
        {"01.13.2000", "DD.MM.YYYY", 1843},
        {"01.Foo.2000", "DD.MON.YYYY", 1843},
        {"ab.01.2000", "DD.MM.YYYY", 1858},
        {"01.01.2000 extra", "DD.MM.YYYY", 1830},
        {"32.01.2000", "DD.MM.YYYY", 1847},
        {"31.02.2000", "DD.MM.YYYY", 1839},
        {"29.02.2001", "DD.MM.YYYY", 1839},
        {"10.10.1582", "DD.MM.YYYY", 1839}, // lost to the Gregorian reform
        {"25:00", "HH24:MI", 1850},
        {"13:00", "HH:MI", 1849},
        {"10:60", "HH24:MI", 1851},
        {"10:00:61", "HH24:MI:SS", 1852},
        {"00.01.0000", "DD.MM.YYYY", 1847},
        {"01.01.0000", "DD.MM.YYYY", 1841},
        {"10:30 XM", "HH:MI AM", 1855},
        {"Someday", "DAY", 1846},
        {"1 1", "DD DD", 1810},
        {"10 PM", "HH24 AM", 1818},
        {"3", "Q", 1820},
        {"0", "J", 1854},
        {"2000x01", "YYYY.MM", 1861},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorCode([&] { parseDate(c.text, c.model, kNow); }), c.code) << c.text << " / " << c.model;
}

TEST(OraDateFormat, FormatAndParseRoundTrip)
{
    const char* models[] = {"DD.MM.YYYY HH24:MI:SS", "YYYY-MM-DD HH24:MI:SS", "DD-MON-YYYY HH:MI:SS AM",
                            "fmMonth DD, YYYY HH24:MI:SS", "J SSSSS"};
    const OraDate dates[] = {
        {1, 1, 1, 0, 0, 0}, {1582, 10, 4, 23, 59, 59}, {2000, 2, 29, 12, 0, 0}, {9999, 12, 31, 23, 59, 59}};
    for (const char* model : models) {
        DateFormat format = DateFormat::compile(model);
        for (const OraDate& date : dates)
            EXPECT_EQ(format.parse(format.format(date), kNow), date)
                << model << " " << canonicalDateText(date);
    }
}

} // namespace
