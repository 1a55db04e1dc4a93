#pragma once
// Local wall-clock time to the minute, the resolution of the data log's time stamps:
// minutes since 2000-01-01 00:00 local time, every day counted as 1440 minutes. Such a
// number carries no UTC offset, as the log's stamps carry none.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

using TLocalMinute = std::int32_t;

inline constexpr TLocalMinute kMinutesPerDay = 1440;

struct TCivilMinute {
    int year = 2000;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;
    int minute = 0;
};

// Days from 2000-01-01 to the given date of the proleptic Gregorian calendar.
std::int32_t iDaysFromCivil(int year, int month, int day);
bool boValidDate(int year, int month, int day);
int iDaysInMonth(int year, int month);

TLocalMinute iLocalMinuteOf(const TCivilMinute& c);
TLocalMinute iLocalMinuteOf(const QDateTime& dt); // its local date and time; seconds dropped
TCivilMinute CivilOf(TLocalMinute iMinute);
int iWeekdayOf(TLocalMinute iMinute); // 1 Monday .. 7 Sunday

// The same wall-clock minute a whole number of calendar months later (earlier when
// negative); a day beyond the new month's end becomes its last day.
TLocalMinute iAddMonths(TLocalMinute iMinute, int nMonths);

// "2026-12-01 06:00"
QString sLocalMinuteText(TLocalMinute iMinute);

// The UTC offsets, in seconds east of UTC, that the system's time zone gives the
// wall-clock minute: one in the normal case, two in the hour that the clock repeats at
// the end of summer time (the earlier pass's first), none in an hour it skips.
struct TUtcOffsets {
    std::optional<int> oFirst;
    std::optional<int> oSecond; // set only for a repeated minute
};
TUtcOffsets UtcOffsetsOf(TLocalMinute iMinute);
