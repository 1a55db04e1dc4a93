#include "cycle/Calendar.h"

#include <gtest/gtest.h>

namespace {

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
    UpdateCalendar(f, 1, 6);
    UpdateCalendar(f, 1, 6);
    EXPECT_FALSE(f.boHHBarDoneThisHH);
    f.boHHBarDoneThisHH = true; // the bar was drawn
    UpdateCalendar(f, 1, 6);
    EXPECT_TRUE(f.boHHBarDoneThisHH);
}

} // namespace
