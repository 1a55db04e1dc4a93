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
