#include "history/LocalMinute.h"

#include <ctime>

std::int32_t iDaysFromCivil(int year, int month, int day)
{
    // Howard Hinnant's days_from_civil, shifted so that 2000-01-01 is day 0.
    year -= month <= 2 ? 1 : 0;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yoe = year - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 - 10957; // 1970-01-01 is day 0 before the shift
}

int iDaysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return kDays[month - 1];
}

bool boValidDate(int year, int month, int day)
{
    return month >= 1 && month <= 12 && day >= 1 && day <= iDaysInMonth(year, month);
}

TLocalMinute iLocalMinuteOf(const TCivilMinute& c)
{
    return iDaysFromCivil(c.year, c.month, c.day) * kMinutesPerDay + c.hour * 60 + c.minute;
}

TLocalMinute iLocalMinuteOf(const QDateTime& dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    return iLocalMinuteOf({d.year(), d.month(), d.day(), t.hour(), t.minute()});
}

TCivilMinute CivilOf(TLocalMinute iMinute)
{
    std::int32_t iDay = iMinute / kMinutesPerDay;
    std::int32_t iInDay = iMinute % kMinutesPerDay;
    if (iInDay < 0) {
        iInDay += kMinutesPerDay;
        --iDay;
    }
    // Hinnant's civil_from_days.
    const int z = iDay + 10957 + 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = z - era * 146097;
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    const int d = doy - (153 * mp + 2) / 5 + 1;
    const int m = mp < 10 ? mp + 3 : mp - 9;
    const int y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {y, m, d, iInDay / 60, iInDay % 60};
}

int iWeekdayOf(TLocalMinute iMinute)
{
    std::int32_t iDay = iMinute / kMinutesPerDay;
    if (iMinute % kMinutesPerDay < 0)
        --iDay;
    // 2000-01-01 was a Saturday (6).
    const int i = int(((iDay + 5) % 7 + 7) % 7); // 0 Monday
    return i + 1;
}

TLocalMinute iAddMonths(TLocalMinute iMinute, int nMonths)
{
    TCivilMinute c = CivilOf(iMinute);
    const int iMonths = c.year * 12 + (c.month - 1) + nMonths;
    c.year = iMonths >= 0 ? iMonths / 12 : (iMonths - 11) / 12;
    c.month = iMonths - c.year * 12 + 1;
    if (c.day > iDaysInMonth(c.year, c.month))
        c.day = iDaysInMonth(c.year, c.month);
    return iLocalMinuteOf(c);
}

QString sLocalMinuteText(TLocalMinute iMinute)
{
    const TCivilMinute c = CivilOf(iMinute);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d", c.year, c.month, c.day, c.hour, c.minute);
}

namespace {

// The offset of the wall-clock minute c when read with the given summer-time flag, if the
// system's zone has such a minute with that flag.
std::optional<int> oOffsetAs(const TCivilMinute& c, int iIsDst)
{
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_isdst = iIsDst;
    const std::time_t t = std::mktime(&tm);
    std::tm back{};
    if (t == std::time_t(-1) || !localtime_r(&t, &back))
        return std::nullopt;
    const bool boSame = back.tm_year == c.year - 1900 && back.tm_mon == c.month - 1 &&
                        back.tm_mday == c.day && back.tm_hour == c.hour && back.tm_min == c.minute;
    if (!boSame || (iIsDst >= 0 && (back.tm_isdst > 0) != (iIsDst > 0)))
        return std::nullopt;
    return int(back.tm_gmtoff);
}

} // namespace

TUtcOffsets UtcOffsetsOf(TLocalMinute iMinute)
{
    const TCivilMinute c = CivilOf(iMinute);
    const std::optional<int> oSummer = oOffsetAs(c, 1);
    const std::optional<int> oWinter = oOffsetAs(c, 0);
    if (oSummer && oWinter && *oSummer != *oWinter)
        return {oSummer, oWinter};
    if (oSummer || oWinter)
        return {oSummer ? oSummer : oWinter, std::nullopt};
    return {oOffsetAs(c, -1), std::nullopt};
}
