/*
 * Tracks whether the midnight and hour bars are still due: a flag is cleared when its day or hour
 * changes. After the start, setting it again is left to the caller, which also keeps the flags and
 * latest minute between calls.
 */
#include "cycle/Calendar.h"

TCalendarFlags CalendarAtStart(int iDay, int iHour, int iMinute)
{
    TCalendarFlags flags;
    flags.bCurrDay = std::uint8_t(iDay);
    flags.bCurrHH = std::uint8_t(iHour);
    flags.boMidnightBarDoneToday = true;
    flags.boHHBarDoneThisHH = true;
    // A start at 06:04 still owes the hour bar, at 00:04 both; at 06:05 neither, until the next
    // change.
    if (iMinute < 5) {
        flags.boHHBarDoneThisHH = false;
        if (iHour == 0)
            flags.boMidnightBarDoneToday = false;
    }
    return flags;
}

void UpdateCalendar(TCalendarFlags& flags, int iDay, int iHour)
{
    if (iDay != flags.bCurrDay)
        flags.boMidnightBarDoneToday = false;
    if (iHour != flags.bCurrHH)
        flags.boHHBarDoneThisHH = false;
    flags.bCurrDay = std::uint8_t(iDay);
    flags.bCurrHH = std::uint8_t(iHour);
}

std::int64_t liClockMinute(const TLocalClockTime& t)
{
    // Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
    const std::int64_t y = std::int64_t(t.iYear) - (t.iMonth <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Years run from March, so the leap day falls last: 1 March gives 0, 1 January 306.
    const std::int64_t doy = (153 * (t.iMonth + (t.iMonth > 2 ? -3 : 9)) + 2) / 5 + t.iDay - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t liDays = era * 146097 + doe - 719468;
    return (liDays * 24 + t.iHour) * 60 + t.iMinute;
}

void UpdateCalendarOnClock(TCalendarFlags& flags, std::int64_t& liLatestMinute, const TLocalClockTime& t)
{
    const std::int64_t liMinute = liClockMinute(t);
    // A clock set back from 02:59 to 02:00 changes nothing until 02:59 returns, so no bar comes
    // due twice.
    if (liMinute < liLatestMinute)
        return;
    // By the whole clock time, not the day of the month alone: a month on, to the day,
    // is a new day.
    const auto liFloorDiv = [](std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); };
    // Plain division would round minute -1 to day 0, hiding the midnight before 1970.
    if (liFloorDiv(liMinute, 24 * 60) != liFloorDiv(liLatestMinute, 24 * 60))
        flags.boMidnightBarDoneToday = false;
    if (liFloorDiv(liMinute, 60) != liFloorDiv(liLatestMinute, 60))
        flags.boHHBarDoneThisHH = false;
    liLatestMinute = liMinute;
    flags.bCurrDay = std::uint8_t(t.iDay);
    flags.bCurrHH = std::uint8_t(t.iHour);
}
