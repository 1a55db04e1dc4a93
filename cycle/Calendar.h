#pragma once
// Calendar tracking on decoded date parts: when the six-hour and midnight bars fall due.

#include <cstdint>

struct TCalendarFlags {
    std::uint8_t bCurrDay = 0; // day of the month, 1..31, at the latest refresh
    std::uint8_t bCurrHH = 0;  // hour, 0..23, at the latest refresh
    bool boHHBarDoneThisHH = true;
    bool boMidnightBarDoneToday = true;
};

// The flags at start: both bars count as done, except that a start in the first five
// minutes of an hour still lets that hour's bar (and, in hour 0, the midnight bar) be drawn.
TCalendarFlags CalendarAtStart(int iDay, int iHour, int iMinute);

// One refresh: a change of day lowers the midnight flag, a change of hour the six-hour
// flag. Nothing here raises a flag; drawing the bar does.
void UpdateCalendar(TCalendarFlags& flags, int iDay, int iHour);

// The local date and time as the wall clock shows it, to the minute.
struct TLocalClockTime {
    int iYear = 1970, iMonth = 1, iDay = 1, iHour = 0, iMinute = 0;
};

// Minutes from 1970-01-01 00:00 to t, both read as local clock times: orders clock times.
std::int64_t liClockMinute(const TLocalClockTime& t);

// The calendar of a wall clock that may jump. It follows the latest clock time seen
// (liLatestMinute, kept by the caller; liClockMinute of the start time at first): a time
// before it (the clock stepped back, or a summer-time hour repeated) changes nothing
// until the clock passes the latest time again, so a step back draws no bar and a bar's
// time that comes round again draws none either. A step forward lowers each flag at
// most once, however many days or hours it skips.
void UpdateCalendarOnClock(TCalendarFlags& flags, std::int64_t& liLatestMinute, const TLocalClockTime& t);
