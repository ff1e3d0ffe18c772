#include "emulator/jobs/repeat_interval.h"

#include "emulator/jobs/job_support.h"
#include "emulator/ora_error.h"
#include "emulator/values/oracle_date.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace vesk::emu::jobs {
namespace {

struct Calendar
{
    std::string freq;
    int64_t interval = 1;
    std::vector<int> hours;
    std::vector<int> minutes;
    std::vector<int> seconds;
};

[[noreturn]] void invalid(const std::string& text)
{
    throw oraError(27465, "invalid value " + text + " for attribute REPEAT_INTERVAL");
}

std::vector<int> numbers(const std::string& list, int limit, const std::string& text)
{
    std::vector<int> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string item =
            trimText(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        int value = -1;
        auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
        if (ec != std::errc() || end != item.data() + item.size() || value < 0 || value > limit)
            invalid(text);
        out.push_back(value);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    std::sort(out.begin(), out.end());
    return out;
}

Calendar parse(const std::string& text)
{
    Calendar calendar;
    size_t start = 0;
    std::string upper = upperText(text);
    while (start < upper.size()) {
        size_t semi = upper.find(';', start);
        std::string clause =
            trimText(upper.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        start = semi == std::string::npos ? upper.size() : semi + 1;
        if (clause.empty())
            continue;
        size_t eq = clause.find('=');
        if (eq == std::string::npos)
            invalid(text);
        std::string name = trimText(clause.substr(0, eq));
        std::string value = trimText(clause.substr(eq + 1));
        if (name == "FREQ") {
            static const char* known[] = {"YEARLY", "MONTHLY",  "WEEKLY",  "DAILY",
                                          "HOURLY", "MINUTELY", "SECONDLY"};
            if (std::find(std::begin(known), std::end(known), value) == std::end(known))
                invalid(text);
            calendar.freq = value;
        } else if (name == "INTERVAL") {
            auto list = numbers(value, 1000, text);
            if (list.size() != 1 || list[0] < 1 || list[0] > 999)
                invalid(text);
            calendar.interval = list[0];
        } else if (name == "BYHOUR") {
            calendar.hours = numbers(value, 23, text);
        } else if (name == "BYMINUTE") {
            calendar.minutes = numbers(value, 59, text);
        } else if (name == "BYSECOND") {
            calendar.seconds = numbers(value, 59, text);
        } else {
            invalid(text);
        }
    }
    if (calendar.freq.empty())
        invalid(text);
    return calendar;
}

OraDate dateOf(const std::string& text)
{
    OraDate date;
    if (!parseCanonicalDate(text, date))
        throw oraError(1858, "a non-numeric character was found where a numeric was expected");
    return date;
}

// The start of the period `n` steps after the one holding `start`.
OraDate stepped(const OraDate& start, const Calendar& c, int64_t n)
{
    int64_t steps = n * c.interval;
    if (c.freq == "YEARLY")
        return addMonths(start, steps * 12);
    if (c.freq == "MONTHLY")
        return addMonths(start, steps);
    int64_t unit = c.freq == "WEEKLY"     ? 7 * 86400
                   : c.freq == "DAILY"    ? 86400
                   : c.freq == "HOURLY"   ? 3600
                   : c.freq == "MINUTELY" ? 60
                                          : 1;
    return secondsToDate(dateToSeconds(start) + steps * unit);
}

// The times inside one period: the BY lists, else the start's own time.
std::vector<OraDate> timesIn(const OraDate& period, const Calendar& c)
{
    auto orOwn = [](const std::vector<int>& list, int own) {
        return list.empty() ? std::vector<int>{own} : list;
    };
    bool hourly = c.freq == "HOURLY" || c.freq == "MINUTELY" || c.freq == "SECONDLY";
    std::vector<int> hours = hourly ? std::vector<int>{period.hour} : orOwn(c.hours, period.hour);
    std::vector<int> minutes = c.freq == "MINUTELY" || c.freq == "SECONDLY" ? std::vector<int>{period.minute}
                                                                            : orOwn(c.minutes, period.minute);
    std::vector<int> seconds =
        c.freq == "SECONDLY" ? std::vector<int>{period.second} : orOwn(c.seconds, period.second);
    std::vector<OraDate> out;
    for (int h : hours)
        for (int m : minutes)
            for (int s : seconds) {
                OraDate d = period;
                d.hour = h;
                d.minute = m;
                d.second = s;
                out.push_back(d);
            }
    return out;
}

} // namespace

bool isCalendarExpression(const std::string& text)
{
    return upperText(trimText(text)).starts_with("FREQ");
}

void checkCalendarExpression(const std::string& text)
{
    parse(text);
}

std::string nextCalendarDate(const std::string& calendarText, const std::string& start,
                             const std::string& after)
{
    Calendar calendar = parse(calendarText);
    OraDate first = dateOf(start);
    int64_t afterSeconds = dateToSeconds(dateOf(after));
    // Jump close to `after` first, then walk period by period.
    int64_t n = 0;
    if (calendar.freq != "YEARLY" && calendar.freq != "MONTHLY") {
        int64_t span = dateToSeconds(stepped(first, calendar, 1)) - dateToSeconds(first);
        if (span > 0 && afterSeconds > dateToSeconds(first))
            n = std::max<int64_t>(0, (afterSeconds - dateToSeconds(first)) / span - 1);
    }
    for (int guard = 0; guard < 100000; ++guard, ++n) {
        OraDate period = stepped(first, calendar, n);
        for (const auto& candidate : timesIn(period, calendar))
            if (dateToSeconds(candidate) > afterSeconds && dateToSeconds(candidate) >= dateToSeconds(first))
                return canonicalDateText(candidate);
    }
    invalid(calendarText);
}

} // namespace vesk::emu::jobs
