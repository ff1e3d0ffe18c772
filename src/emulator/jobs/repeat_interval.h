#pragma once

#include <optional>
#include <string>

namespace vesk::emu::jobs {

// A scheduler repeat interval in Oracle's calendar syntax:
// FREQ=YEARLY|MONTHLY|WEEKLY|DAILY|HOURLY|MINUTELY|SECONDLY [;INTERVAL=n]
// [;BYHOUR=h[,h...]] [;BYMINUTE=m[,m...]] [;BYSECOND=s[,s...]]. Anything else
// that starts with FREQ= is refused with ORA-27465; a text that does not is a
// PL/SQL date expression (the caller evaluates it).
bool isCalendarExpression(const std::string& text);
void checkCalendarExpression(const std::string& text);

// The first time of the calendar after `after`, counting from `start` (dates
// 'YYYY-MM-DD HH24:MI:SS').
std::string nextCalendarDate(const std::string& calendar, const std::string& start, const std::string& after);

} // namespace vesk::emu::jobs
