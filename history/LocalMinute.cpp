/*
 * Turns calendar dates, wall-clock minutes and real UTC minutes into one another. The calendar
 * part is plain integer arithmetic; the zone part asks mktime and localtime_r and checks their
 * answer by converting it back. TZoneRules caches those answers, and its iRealMinuteOf rests on
 * iOffsetAt, which rests on OffsetsOf. The cache has no lock, so one object must not be used from
 * two threads at once. LocalOfReal goes the other way and needs no cache, as a real instant has
 * just one local time.
 */
#include "history/LocalMinute.h"

#include <cstdlib>
#include <ctime>

std::int64_t iDaysFromCivil(int year, int month, int day)
{
    // Howard Hinnant's days_from_civil, shifted so that 2000-01-01 is day 0.
    const std::int64_t y = std::int64_t(year) - (month <= 2 ? 1 : 0);
    // Division truncates towards zero, so a negative year is first moved down by 399: y = -1 gives
    // era -1 and yoe 399, where plain division would give era 0 and a negative yoe.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // The year is counted from March, which puts the leap day at its end: 1 March gives 0 and 1
    // January gives 306.
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 2000-03-01, era is 5 and doe is 0: 730485 - 719468 - 10957 = 60, the 31 days of January
    // and 29 of February.
    return era * 146097 + doe - 719468 - 10957; // 1970-01-01 is day 0 before the shift
}

int iDaysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    // The month indexes the table unchecked, so it must be 1..12.
    return kDays[month - 1];
}

bool boValidDate(int year, int month, int day)
{
    // The month is tested before iDaysInMonth uses it as an index; the order of the tests matters.
    return month >= 1 && month <= 12 && day >= 1 && day <= iDaysInMonth(year, month);
}

bool boStampableDate(int year, int month, int day)
{
    return year >= kEarliestStampYear && year <= kLatestStampYear && boValidDate(year, month, day);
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

namespace {

std::int64_t iFloorDiv(std::int64_t a, std::int64_t b)
{
    // Rounds down where C++ truncates: -1 / 1440 is 0 with a remainder, so the result becomes -1.
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

} // namespace

TCivilMinute CivilOf(TLocalMinute iMinute)
{
    const std::int64_t iDay = iFloorDiv(iMinute, kMinutesPerDay);
    // Rounding the day down keeps this in 0..1439: minute -1 is day -1, minute 1439, or 1999-12-31
    // 23:59.
    const int iInDay = int(iMinute - iDay * kMinutesPerDay);
    // Hinnant's civil_from_days.
    const std::int64_t z = iDay + 10957 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // The corrections take out the leap days before the division by 365. Day 1460, the first leap
    // day of the era, gives 1459 / 365 = 3; uncorrected it would spill into year 4.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    const int y = int(yoe + era * 400 + (m <= 2 ? 1 : 0));
    return {y, m, d, iInDay / 60, iInDay % 60};
}

// The second modulo keeps days before 2000 in range: day -6 gives -1, then 6, and so 7, a Sunday.
int iWeekdayOf(TLocalMinute iMinute)
{
    const std::int64_t iDay = iFloorDiv(iMinute, kMinutesPerDay);
    // 2000-01-01 was a Saturday (6).
    const int i = int(((iDay + 5) % 7 + 7) % 7); // 0 Monday
    return i + 1;
}

TLocalMinute iAddMonths(TLocalMinute iMinute, int nMonths)
{
    TCivilMinute c = CivilOf(iMinute);
    // Months are counted in one number so that a step crosses years by itself: January 2000 less
    // one is 23999, which splits into year 1999 and month 12.
    const std::int64_t iMonths = std::int64_t(c.year) * 12 + (c.month - 1) + nMonths;
    c.year = int(iFloorDiv(iMonths, 12));
    c.month = int(iMonths - std::int64_t(c.year) * 12 + 1);
    // The cut day is not remembered: 31 January 2000 plus a month is 29 February, and a month back
    // from there is 29 January.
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
    // mktime moves a time that does not exist, or that has the other flag, to one that does. Only
    // the comparison after localtime_r shows whether this very minute exists.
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
    // Both flags fit only in a repeated hour. Where clocks go back from +02:00 to +01:00, 02:30
    // yields 7200 and then 3600.
    if (oSummer && oWinter && *oSummer != *oWinter)
        return {oSummer, oWinter};
    if (oSummer || oWinter)
        return {oSummer ? oSummer : oWinter, std::nullopt};
    return {oOffsetAs(c, -1), std::nullopt};
}

TUtcOffsets TZoneRules::OffsetsOf(TLocalMinute iMinute)
{
    const std::int64_t iDay = iFloorDiv(iMinute, kMinutesPerDay);
    if (iDay != m_iDay) {
        m_iDay = iDay;
        // One offset at both ends of the day, and each end a minute of one pass only:
        // no change falls inside it (zones change at most once a day).
        const TUtcOffsets first = UtcOffsetsOf(iDay * kMinutesPerDay);
        const TUtcOffsets last = UtcOffsetsOf(iDay * kMinutesPerDay + kMinutesPerDay - 1);
        m_boUniform =
            first.oFirst && last.oFirst && !first.oSecond && !last.oSecond && *first.oFirst == *last.oFirst;
        m_iDayOffset = first.oFirst.value_or(0);
        m_iMinute = kNoMinute;
    }
    if (m_boUniform)
        return {m_iDayOffset, std::nullopt};
    // On a day with a change only the last minute is kept, which still spares the system calls for
    // several records in one minute.
    if (iMinute != m_iMinute) {
        m_iMinute = iMinute;
        m_minute = UtcOffsetsOf(iMinute);
    }
    return m_minute;
}

int TZoneRules::iOffsetAt(TLocalMinute iMinute, bool boLaterPass)
{
    // If the clock skips 02:00 to 03:00, then 02:30 has no offset and the loop steps back 31
    // minutes to 01:59. If three hours back yield nothing, the offset is 0.
    TUtcOffsets o = OffsetsOf(iMinute);
    // A minute that the start of summer time skips: the offset from just before it.
    for (int i = 1; !o.oFirst && i <= 180; ++i)
        o = UtcOffsetsOf(iMinute - i);
    if (boLaterPass && o.oSecond)
        return *o.oSecond;
    return o.oFirst.value_or(0);
}

TRealMinute TZoneRules::iRealMinuteOf(TLocalMinute iMinute, bool boLaterPass)
{
    // 2000-01-01 is 10957 days after 1970-01-01.
    return iMinute + 10957 * kMinutesPerDay - iOffsetAt(iMinute, boLaterPass) / 60;
}

TLocalAndOffset LocalOfReal(TRealMinute iReal)
{
    const std::time_t t = std::time_t(iReal) * 60;
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return {iReal - 10957 * kMinutesPerDay, 0};
    const int iOffset = int(tm.tm_gmtoff);
    return {iReal - 10957 * kMinutesPerDay + iOffset / 60, iOffset};
}

TRealMinute iRealMinuteOf(const QDateTime& dt)
{
    // Rounds down before 1970 too: one second before the epoch is minute -1.
    return iFloorDiv(dt.toSecsSinceEpoch(), 60);
}

QString sUtcOffsetText(int iOffsetSeconds)
{
    // The sign is written apart from the digits, so -12600 gives 210 minutes and "-03:30".
    const int iMinutes = std::abs(iOffsetSeconds) / 60;
    return QString::asprintf("%c%02d:%02d", iOffsetSeconds < 0 ? '-' : '+', iMinutes / 60, iMinutes % 60);
}

QString sRealMinuteText(TRealMinute iReal)
{
    const TLocalAndOffset l = LocalOfReal(iReal);
    return sLocalMinuteText(l.iLocal) + sUtcOffsetText(l.iOffset);
}
