#include "platform/time/Calendar.h"

#include <time.h>

namespace platform::time
{
namespace
{
sCalendar FromTm(const std::tm& tm)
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

std::tm ToTm(const sCalendar& c)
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
} // namespace

// The C runtime's 64-bit calls follow the zone of TZ when it is set (in its own "KST-9" form), else
// the system's zone.
bool LocalCalendar(std::time_t t, sCalendar& out)
{
    std::tm tm{};
    __time64_t t64 = t;
    if (_localtime64_s(&tm, &t64) != 0) return false;
    out = FromTm(tm);
    return true;
}

bool UtcCalendar(std::time_t t, sCalendar& out)
{
    std::tm tm{};
    __time64_t t64 = t;
    if (_gmtime64_s(&tm, &t64) != 0) return false;
    out = FromTm(tm);
    return true;
}

bool LocalCalendarToTime(const sCalendar& local, std::time_t& out)
{
    std::tm tm = ToTm(local);
    tm.tm_isdst = -1;
    __time64_t t = _mktime64(&tm);
    if (t == -1) return false;
    out = static_cast<std::time_t>(t);
    return true;
}

bool UtcCalendarToTime(const sCalendar& utc, std::time_t& out)
{
    std::tm tm = ToTm(utc);
    __time64_t t = _mkgmtime64(&tm);
    if (t == -1) return false;
    out = static_cast<std::time_t>(t);
    return true;
}

long LocalOffsetSeconds(std::time_t t)
{
    std::tm tm{};
    __time64_t t64 = t;
    if (_localtime64_s(&tm, &t64) != 0) return 0;
    __time64_t asUtc = _mkgmtime64(&tm);
    return asUtc == -1 ? 0 : static_cast<long>(asUtc - t64);
}

} // namespace platform::time
