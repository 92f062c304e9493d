/*
 * Converts between time_t and calendar fields, in local time or UTC, with the reentrant C library
 * calls, and reports any failure as false.
 */
#include "platform/time/Calendar.h"

#include "platform/time/CalendarTm.h"

#include <time.h>

namespace platform::time
{
bool LocalCalendar(std::time_t t, sCalendar& out)
{
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return false;
    out = CalendarFromTm(tm);
    return true;
}

bool UtcCalendar(std::time_t t, sCalendar& out)
{
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return false;
    out = CalendarFromTm(tm);
    return true;
}

bool LocalCalendarToTime(const sCalendar& local, std::time_t& out)
{
    std::tm tm = TmFromCalendar(local);
    // -1 lets mktime decide whether daylight saving applies to that date.
    tm.tm_isdst = -1;
    std::time_t t = mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return false;
    out = t;
    return true;
}

bool UtcCalendarToTime(const sCalendar& utc, std::time_t& out)
{
    std::tm tm = TmFromCalendar(utc);
    std::time_t t = timegm(&tm);
    if (t == static_cast<std::time_t>(-1)) return false;
    out = t;
    return true;
}

long LocalOffsetSeconds(std::time_t t)
{
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return 0;
    // Seconds east of UTC at that moment, such as 3600 for UTC+1; 0 when the conversion fails.
    return tm.tm_gmtoff;
}

} // namespace platform::time
