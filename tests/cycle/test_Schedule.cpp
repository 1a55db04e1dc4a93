#include "cycle/Schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> ReadCycles(std::uint16_t wHowOften, bool boDebug, int iUpTo)
{
    std::vector<int> v;
    for (int i = 0; i < iUpTo; ++i)
        if (boReadIsDue(i, wHowOften, boDebug))
            v.push_back(i);
    return v;
}

TEST(ReadSchedule, EveryNthCycleFromCycleZero)
{
    EXPECT_EQ(ReadCycles(3, false, 10), (std::vector<int>{0, 3, 6, 9}));
    EXPECT_EQ(ReadCycles(1, false, 4), (std::vector<int>{0, 1, 2, 3}));
}

TEST(ReadSchedule, DebugModeReadsEveryCycle)
{
    EXPECT_EQ(ReadCycles(3, true, 4), (std::vector<int>{0, 1, 2, 3}));
}

TEST(ReadSchedule, APeriodOfZeroNeverReachesTheModulo)
{
    EXPECT_FALSE(boReadIsDue(0, 0, false));
    EXPECT_TRUE(boReadIsDue(0, 0, true));
}

TEST(ScrollSchedule, Every240CyclesOrEveryCycleInDebugMode)
{
    EXPECT_TRUE(boScrollIsDue(0, false));
    EXPECT_FALSE(boScrollIsDue(1, false));
    EXPECT_FALSE(boScrollIsDue(239, false));
    EXPECT_TRUE(boScrollIsDue(240, false));
    EXPECT_TRUE(boScrollIsDue(480, false));
    EXPECT_TRUE(boScrollIsDue(1, true));
}

TEST(HowOftenText, AcceptsWholeNumbersFrom1To65535)
{
    EXPECT_EQ(oHowOftenFromText("3"), 3);
    EXPECT_EQ(oHowOftenFromText("  +7"), 7);
    EXPECT_EQ(oHowOftenFromText("65535"), 65535);
    for (const char* s : {"0", "65536", "abc", "", "3 ", "-1"})
        EXPECT_FALSE(oHowOftenFromText(s)) << s;
}

TEST(HourText, UnsignedWholeNumbersOnly)
{
    EXPECT_EQ(oHourFromText("07"), 7);
    EXPECT_EQ(oHourFromText(" 18"), 18);
    EXPECT_EQ(oHourFromText("255"), 255);
    for (const char* s : {"x", "-1", "-0", "256", "7 "})
        EXPECT_FALSE(oHourFromText(s)) << s;
}

} // namespace
