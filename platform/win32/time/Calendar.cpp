#include "platform/time/Calendar.h"

#include "platform/time/CalendarTm.h"

#include <climits>
#include <cstdint>
#include <time.h>

namespace platform::time
{
namespace
{
// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back; any year the
// fields can name, before 1970 too (the C runtime's UTC calls stop at 1970).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, int& month, int& day)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yearOfEra + era * 400 + (month <= 2);
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

// The C runtime's 64-bit calls follow the zone of TZ when it is set (in its own "KST-9" form), else
// the system's zone.
bool LocalCalendar(std::time_t t, sCalendar& out)
{
    std::tm tm{};
    __time64_t t64 = t;
    if (_localtime64_s(&tm, &t64) != 0) return false;
    out = CalendarFromTm(tm);
    return true;
}

bool UtcCalendar(std::time_t t, sCalendar& out)
{
    const int64_t seconds = t;
    const int64_t days = FloorDiv(seconds, 86400);
    const int64_t rest = seconds - days * 86400;
    int64_t year = 0;
    sCalendar c;
    CivilFromDays(days, year, c.month, c.day);
    if (year < INT_MIN || year > INT_MAX) return false;
    c.year = static_cast<int>(year);
    c.hour = static_cast<int>(rest / 3600);
    c.minute = static_cast<int>(rest / 60 % 60);
    c.second = static_cast<int>(rest % 60);
    // 1970-01-01 was a Thursday (4, counting from Sunday).
    c.dayOfWeek = static_cast<int>(days + 4 - FloorDiv(days + 4, 7) * 7);
    out = c;
    return true;
}

bool LocalCalendarToTime(const sCalendar& local, std::time_t& out)
{
    std::tm tm = TmFromCalendar(local);
    tm.tm_isdst = -1;
    __time64_t t = _mktime64(&tm);
    if (t == -1) return false;
    out = static_cast<std::time_t>(t);
    return true;
}

bool UtcCalendarToTime(const sCalendar& utc, std::time_t& out)
{
    // Fields out of their range roll over, as the C library's conversions let them.
    const int64_t monthIndex = static_cast<int64_t>(utc.month) - 1;
    const int64_t year = static_cast<int64_t>(utc.year) + FloorDiv(monthIndex, 12);
    const int64_t month = monthIndex - FloorDiv(monthIndex, 12) * 12 + 1;
    const int64_t days = DaysFromCivil(year, month, 1) + utc.day - 1;
    out = static_cast<std::time_t>(days * 86400 + int64_t(utc.hour) * 3600 + int64_t(utc.minute) * 60 +
                                   utc.second);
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
