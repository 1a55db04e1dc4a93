#pragma once
// Local wall-clock time to the minute, the resolution of the data log's time stamps:
// minutes since 2000-01-01 00:00 local time, every day counted as 1440 minutes. Such a
// number carries no UTC offset, as the log's stamps carry none. Real instants, where
// the zone rules have placed a local minute, are minutes since 1970-01-01 00:00 UTC.
//
// Both are 64-bit: every date that the log's stamp can hold (years -7999 to 11999)
// fits with room to spare, and so does any sum of two of them.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <limits>
#include <optional>

using TLocalMinute = std::int64_t;
using TRealMinute = std::int64_t;

inline constexpr TLocalMinute kMinutesPerDay = 1440;
inline constexpr TLocalMinute kNoMinute = std::numeric_limits<std::int64_t>::min();

// The years that the log's time stamp can hold: the year less 2000, in up to four
// digits and a sign.
inline constexpr int kEarliestStampYear = 2000 - 9999;
inline constexpr int kLatestStampYear = 2000 + 9999;

struct TCivilMinute {
    int year = 2000;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;
    int minute = 0;
};

// Days from 2000-01-01 to the given date of the proleptic Gregorian calendar.
std::int64_t iDaysFromCivil(int year, int month, int day);
bool boValidDate(int year, int month, int day);
int iDaysInMonth(int year, int month);
// A valid date whose year a log stamp can hold.
bool boStampableDate(int year, int month, int day);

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

// The same, remembered day by day: a day without a change of offset is asked of the
// system once. Records come minute after minute, so this is what the readers use.
class TZoneRules {
public:
    TUtcOffsets OffsetsOf(TLocalMinute iMinute);
    // The offset in force at a local minute: a skipped minute takes the offset from just
    // before the skip; a repeated one that of its first pass, or of its second with
    // boLaterPass.
    int iOffsetAt(TLocalMinute iMinute, bool boLaterPass = false);
    // Where a local minute lies in real time, read as iOffsetAt reads it.
    TRealMinute iRealMinuteOf(TLocalMinute iMinute, bool boLaterPass = false);

private:
    std::int64_t m_iDay = kNoMinute; // the local day cached, and whether one offset holds all of it
    bool m_boUniform = false;
    int m_iDayOffset = 0;
    TLocalMinute m_iMinute = kNoMinute; // the last minute asked on a day of a change
    TUtcOffsets m_minute;
};

// The local minute and UTC offset (seconds) of a real instant in the system's zone.
struct TLocalAndOffset {
    TLocalMinute iLocal = 0;
    int iOffset = 0;
};
TLocalAndOffset LocalOfReal(TRealMinute iReal);
TRealMinute iRealMinuteOf(const QDateTime& dt);

// "+01:00", "-03:30"
QString sUtcOffsetText(int iOffsetSeconds);
// "2026-12-01 06:00+01:00": a real instant in local time, with its offset.
QString sRealMinuteText(TRealMinute iReal);
