/*
 * Checks how calendar flags decide when a bar is still due, and how steps of the wall clock are
 * found and logged. The first tests set the flags from one start time and then feed them day and
 * hour changes. The next ones run whole series of clock times through the flags and count the bars
 * a graph would draw, so that a clock set back repeats none. The last ones compare wall time with
 * monotonic time, turn a found step into a log line, and pass that line through the log reader.
 */
#include "cycle/Calendar.h"
#include "cycle/ClockJump.h"
#include "history/DataLogReader.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A raised flag means that no bar is due. The hour flag starts lowered when the minute is below 5,
// and the midnight flag only when the hour is also 0: 12:03 leaves the hour flag down alone, 0:02
// leaves both down, and 0:05 leaves neither.
TEST(CalendarAtStart, OnlyTheFirstFiveMinutesOfAnHourLeaveBarsDue)
{
    struct {
        int iHour, iMinute;
        bool boHHDone, boMidnightDone;
    } const table[] = {
        {12, 3, false, true}, {0, 2, false, false}, {12, 5, true, true},
        {0, 5, true, true},   {7, 4, false, true},  {23, 59, true, true},
    };
    for (const auto& c : table) {
        const TCalendarFlags f = CalendarAtStart(17, c.iHour, c.iMinute);
        EXPECT_EQ(f.boHHBarDoneThisHH, c.boHHDone) << c.iHour << ":" << c.iMinute;
        EXPECT_EQ(f.boMidnightBarDoneToday, c.boMidnightDone) << c.iHour << ":" << c.iMinute;
        EXPECT_EQ(f.bCurrDay, 17);
        EXPECT_EQ(f.bCurrHH, c.iHour);
    }
}

// The two flags follow separate changes: a new hour lowers the first, a new day the second. The
// last row shows this, as going from day 17 to 18 at the same hour 6 lowers the midnight flag
// alone.
TEST(UpdateCalendar, ChangesOfHourAndDayLowerTheFlags)
{
    struct {
        int iDay0, iHour0, iDay1, iHour1;
        bool boHHDone, boMidnightDone;
    } const table[] = {
        {31, 23, 1, 0, false, false},  // the end of a month
        {17, 23, 18, 0, false, false}, // midnight
        {17, 5, 17, 6, false, true},   // a new hour
        {17, 6, 17, 6, true, true},    // the same hour
        {17, 6, 18, 6, true, false},   // the clock set a day on, same hour
    };
    for (const auto& c : table) {
        // Minute 30 is past the first five minutes, so both flags start raised and a lowered one
        // can only come from the update.
        TCalendarFlags f = CalendarAtStart(c.iDay0, c.iHour0, 30);
        UpdateCalendar(f, c.iDay1, c.iHour1);
        EXPECT_EQ(f.boHHBarDoneThisHH, c.boHHDone) << c.iDay1 << " " << c.iHour1;
        EXPECT_EQ(f.boMidnightBarDoneToday, c.boMidnightDone) << c.iDay1 << " " << c.iHour1;
        EXPECT_EQ(f.bCurrDay, c.iDay1);
        EXPECT_EQ(f.bCurrHH, c.iHour1);
    }
}

TEST(UpdateCalendar, ALoweredFlagStaysLoweredUntilABarRaisesIt)
{
    TCalendarFlags f = CalendarAtStart(1, 5, 30);
    UpdateCalendar(f, 1, 6);
    // Repeating the same hour must neither raise the flag again nor lower it once the bar is
    // drawn. Otherwise a bar would be lost, or drawn again at each refresh within the hour.
    UpdateCalendar(f, 1, 6);
    UpdateCalendar(f, 1, 6);
    EXPECT_FALSE(f.boHHBarDoneThisHH);
    f.boHHBarDoneThisHH = true; // the bar was drawn
    UpdateCalendar(f, 1, 6);
    EXPECT_TRUE(f.boHHBarDoneThisHH);
}

// ---- A wall clock that jumps ----

struct TBarCount {
    int nSixHour = 0, nMidnight = 0;
};

// Refreshes the calendar at each clock time and draws the bars as the graph does after a
// refresh: the six-hour bar when its flag is down in an hour that is a multiple of 6, the
// midnight bar when its flag is down.
TBarCount udrBarsAlong(const std::vector<TLocalClockTime>& lt)
{
    TCalendarFlags f = CalendarAtStart(lt[0].iDay, lt[0].iHour, lt[0].iMinute);
    // The first clock time is the starting mark, so a time before it already counts as a step back
    // at the first update.
    std::int64_t liLatest = liClockMinute(lt[0]);
    TBarCount n;
    // The first entry only sets the starting state, so bars are counted from the second entry on.
    for (std::size_t i = 1; i < lt.size(); ++i) {
        UpdateCalendarOnClock(f, liLatest, lt[i]);
        // The flag is raised only when a bar is drawn. In an hour such as 7 it stays down, without
        // a count, until a multiple of 6 comes.
        if (!f.boHHBarDoneThisHH && f.bCurrHH % 6 == 0) {
            ++n.nSixHour;
            f.boHHBarDoneThisHH = true;
        }
        if (!f.boMidnightBarDoneToday) {
            ++n.nMidnight;
            f.boMidnightBarDoneToday = true;
        }
    }
    return n;
}

TLocalClockTime T(int iDay, int iHour, int iMinute)
{
    // Year and month are fixed, so cases differ in day, hour and minute only; the one that crosses
    // into another month spells out its full date.
    return {2026, 12, iDay, iHour, iMinute};
}

// Comparing day and hour alone would fail here. In the case of one hour back over midnight, the
// day goes 17, 16, 17, which would draw two midnight bars and a six-hour bar at the second 0:05,
// yet none is expected. A jump forward does not make up for the hours it passes over: two days on
// to 14:00 gives one midnight bar and no six-hour bar, since 14 is not a multiple of 6.
TEST(CalendarOnClock, AStepBackDrawsNoBarAndAStepForwardAtMostOneOfEach)
{
    struct {
        const char* sName;
        std::vector<TLocalClockTime> lt;
        int nSixHour, nMidnight;
    } const table[] = {
        {"time passing over midnight", {T(16, 23, 30), T(16, 23, 50), T(17, 0, 0), T(17, 0, 10)}, 1, 1},
        {"one hour back over midnight",
         {T(17, 0, 10), T(16, 23, 10), T(16, 23, 40), T(17, 0, 5), T(17, 0, 20), T(17, 1, 0)},
         0,
         0},
        {"one hour back into six o'clock", {T(17, 7, 10), T(17, 6, 10), T(17, 6, 50), T(17, 7, 20)}, 0, 0},
        {"one hour back, then on past the next six o'clock",
         {T(17, 11, 30), T(17, 10, 30), T(17, 11, 40), T(17, 12, 0)},
         1,
         0},
        {"a summer-time hour repeated",
         {T(17, 2, 50), T(17, 2, 59), T(17, 2, 0), T(17, 2, 30), T(17, 3, 0)},
         0,
         0},
        {"two days forward", {T(17, 10, 30), T(19, 14, 0), T(19, 14, 6)}, 0, 1},
        {"a day forward onto six o'clock", {T(17, 3, 30), T(18, 6, 2), T(18, 6, 8)}, 1, 1},
        {"a month forward", {T(17, 3, 30), {2027, 1, 17, 0, 1}}, 1, 1},
    };
    // In the month case the day number is 17 before and after, so the midnight bar is drawn only
    // if the whole date is compared.
    for (const auto& c : table) {
        const TBarCount n = udrBarsAlong(c.lt);
        EXPECT_EQ(n.nSixHour, c.nSixHour) << c.sName;
        EXPECT_EQ(n.nMidnight, c.nMidnight) << c.sName;
    }
}

TEST(CalendarOnClock, ClockMinutesOrderDatesAcrossMonthsYearsAndLeapDays)
{
    // The count starts at zero on 1 January 1970 and takes the clock fields as they stand, with no
    // time zone. One day, one hour and one minute later it is 1440 + 61 = 1501.
    EXPECT_EQ(liClockMinute({1970, 1, 1, 0, 0}), 0);
    EXPECT_EQ(liClockMinute({1970, 1, 2, 1, 1}), 24 * 60 + 61);
    // 2024 is a leap year, so 29 February lies between these dates and they are two days apart.
    EXPECT_EQ(liClockMinute({2024, 3, 1, 0, 0}) - liClockMinute({2024, 2, 28, 0, 0}), 2 * 24 * 60);
    EXPECT_EQ(liClockMinute({2027, 1, 1, 0, 0}) - liClockMinute({2026, 12, 31, 23, 59}), 1);
    EXPECT_EQ(liClockMinute({2026, 12, 16, 17, 0}), (std::int64_t(20'803) * 24 + 17) * 60);
}

TEST(ClockJumpDetector, ReportsEachStepOfMoreThanAMinuteOnceEitherWay)
{
    constexpr std::int64_t kH = 3'600'000;
    struct TStep {
        std::int64_t liWall, liMono;
        bool boJump;
        std::int64_t liFrom, liTo;
    };
    // The detector adds the monotonic time passed to the last wall time and compares the sum with
    // the new wall time. At the fourth step it expects 100 h + 65 s + 6 s = 100 h + 71 s but reads
    // 99 h + 6 s, so it reports a jump between these two. The sum starts from the 65 s of the
    // third step, so the base moves on at each check, even after a small correction that is not
    // reported.
    const std::vector<TStep> steps{
        {100 * kH, 5'000, false, 0, 0},                   // the base
        {100 * kH + 6'000, 11'000, false, 0, 0},          // a cycle later
        {100 * kH + 6'000 + 59'000, 17'000, false, 0, 0}, // 53 s ahead: a correction, no step
        {99 * kH + 6'000, 23'000, true, 100 * kH + 71'000, 99 * kH + 6'000}, // one hour back
        {99 * kH + 12'000, 29'000, false, 0, 0},                             // measured from the new time
        {99 * kH + 12'000 + 3 * kH, 35'000, true, 99 * kH + 18'000, 102 * kH + 12'000}, // forward
        {102 * kH + 12'000 + 600'000, 635'000, false, 0, 0}, // a long cycle (a slow device)
    };
    TClockJumpDetector d;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::optional<TClockJump> o = d.oCheck(steps[i].liWall, steps[i].liMono);
        // Each result depends on the steps before it, so the test stops at the first wrong one.
        ASSERT_EQ(o.has_value(), steps[i].boJump) << "cycle " << i;
        if (o) {
            EXPECT_EQ(o->liFromMs, steps[i].liFrom) << "cycle " << i;
            EXPECT_EQ(o->liToMs, steps[i].liTo) << "cycle " << i;
        }
    }
}

TEST(ClockJumpDetector, TheLineSaysFromWhenToWhenAndTheLogReaderPassesOverIt)
{
    // A fixed zone keeps the expected text the same on any machine.
    const TTimeZone tz("UTC");
    const TClockJump jump{1'797'440'405'000, 1'797'436'807'400}; // 2026-12-16 17:00:05 to 16:00:07.4
    // The line shows whole seconds: the .4 of the second time is dropped, not rounded.
    const std::string sLine = sClockMovedLine(jump);
    EXPECT_EQ(sLine, "=== Clock moved from 2026-12-16 17:00:05 to 2026-12-16 16:00:07");
    EXPECT_TRUE(boIsClockMovedLine(sLine));
    EXPECT_FALSE(boIsClockMovedLine("=== Defined data types:"));

    TLogScan scan;
    int nRecords = 0;
    ScanLogLines(
        {"26c16q59,0,255,  12, -34, 567,  89,0,  100", sLine, "26c16p00,0,255,  12, -34, 567,  89,0,  101"},
        [&](const TLogRecord&) { ++nRecords; }, scan);
    // Both records around the line are still delivered. The line itself counts as one skipped line
    // and does not add to the runs.
    EXPECT_EQ(nRecords, 2);
    EXPECT_EQ(scan.nRecords, 2);
    EXPECT_EQ(scan.nSkipped, 1);
    EXPECT_EQ(scan.nRuns, 0);
}

} // namespace
