#pragma once
// The C library's broken-down time and the calendar fields, both ways; both systems' conversions
// go through it.
#include "platform/time/Calendar.h"

#include <ctime>

namespace platform::time
{

inline sCalendar CalendarFromTm(const std::tm& tm)
{
    sCalendar c;
    c.year = tm.tm_year + 1900;
    c.month = tm.tm_mon + 1;
    c.day = tm.tm_mday;
    c.hour = tm.tm_hour;
    c.minute = tm.tm_min;
    c.second = tm.tm_sec;
    c.dayOfWeek = tm.tm_wday;
    return c;
}

// The day of the week is left out: the conversions work it out.
inline std::tm TmFromCalendar(const sCalendar& c)
{
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    return tm;
}

} // namespace platform::time
