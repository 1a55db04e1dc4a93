#pragma once
// The harvest's calendar: the time of the cycle, read once per wake, the flags of the
// six-hour and midnight bars, and the steps of the wall clock, measured against a clock
// that runs on while the machine sleeps.

#include "cycle/Calendar.h"
#include "cycle/ClockJump.h"

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Milliseconds of CLOCK_BOOTTIME: never set by hand, and counting on through a suspend.
std::int64_t liBootClockMs();
// Milliseconds of CLOCK_MONOTONIC: never set by hand, and stopped while the machine sleeps,
// like the event loop's timers.
std::int64_t liMonotonicMs();

// The local date and time from the system clock. The offset from UTC is kept until the
// next quarter hour, or until TZ or /etc/localtime changes, so that a reading of the clock
// costs one system call rather than a reading of the time-zone file.
class TCachedLocalClock {
public:
    QDateTime Now();

private:
    bool boZoneChanged();
    std::int64_t m_msValidUntil = 0; // ms since the epoch; 0: nothing cached
    int m_iOffsetSecs = 0;
    std::string m_sTZ;
    bool m_boHaveTZ = false;
    std::int64_t m_liZoneFileStamp = 0;
};

class THarvestCalendar {
public:
    // clock: the local date and time; bootClockMs: ms from any origin, never jumping and
    // counting on while the machine sleeps.
    THarvestCalendar(std::function<QDateTime()> clock, std::function<std::int64_t()> bootClockMs);

    QDateTime Now() const { return m_clock(); }
    std::int64_t BootMs() const { return m_bootClockMs(); }
    const QDateTime& dtNowish() const { return m_dtNowish; }

    // The flags at start, from the clock.
    void InitBoDoSincesEtc();
    // Reads the clock once: the time of this cycle, and the flags that the hour or the day
    // lowered since.
    void UpdateBoDoSincesEtc();
    // A step of the wall clock since the last look, measured at the time of this cycle.
    std::optional<TClockJump> oClockStep();

    // Whether the scroll that comes now draws the six-hour bar, or the midnight bar; each
    // once per hour or day.
    bool boTakeSixHourBar();
    bool boTakeMidnightBar();

    // Milliseconds from the time of this cycle to the next whole hour of the wall clock,
    // where the flags may change.
    std::int64_t msToNextHour() const;

    // The day of the month and the hour at the last look, and whether the six-hour and
    // midnight bars of this hour and day are drawn.
    std::uint8_t bCurrDay() const { return m_bCurrDay; }
    std::uint8_t bCurrHH() const { return m_bCurrHH; }
    bool boHHBarDoneThisHH() const { return m_boHHBarDoneThisHH; }
    bool boMidnightBarDoneToday() const { return m_boMidnightBarDoneToday; }

private:
    std::function<QDateTime()> m_clock;
    std::function<std::int64_t()> m_bootClockMs;
    TClockJumpDetector m_clockJumps;
    std::int64_t m_liLatestMinute = 0; // the latest wall-clock minute seen: the bars follow it
    QDateTime m_dtNowish;
    std::uint8_t m_bCurrDay = 0, m_bCurrHH = 0;
    bool m_boHHBarDoneThisHH = false;
    bool m_boMidnightBarDoneToday = false;
};
