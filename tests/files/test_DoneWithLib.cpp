/*
 * Checks the compact date-time text and its helpers against worked values. The table-driven test
 * passes a date and a bit mask to sBuildKepDateTime: value 4 selects year, month and day, 2 the
 * hour letter with the minutes, 1 the seconds in tenths, which get a leading dash only when
 * another part stands before them. The plain tests then take rounding, month, hour and padding
 * rules one at a time.
 */
#include "files/DoneWithLib.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

TDateTimeParts At(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return {y, mo, d, h, mi, s, ms};
}

struct TKepCase {
    TDateTimeParts dt;
    // An int is streamed as a number when a case fails; a std::uint8_t would come out as a
    // character.
    int bWhatParts;
    const char* sExpected;
};

// Googletest finds this through argument-dependent lookup, so it has to stay in the namespace of
// TKepCase.
std::ostream& operator<<(std::ostream& os, const TKepCase& c)
{
    return os << c.dt.year << '-' << c.dt.month << '-' << c.dt.day << ' ' << c.dt.hour << ':' << c.dt.minute
              << ':' << c.dt.second << '.' << c.dt.millisecond << " parts " << c.bWhatParts;
}

const TDateTimeParts kExample = At(2019, 3, 5, 10, 7, 5, 300);

class KepDateTime : public ::testing::TestWithParam<TKepCase> {};

TEST_P(KepDateTime, RendersTheSelectedParts)
{
    const TKepCase& c = GetParam();
    EXPECT_EQ(sBuildKepDateTime(c.dt, std::uint8_t(c.bWhatParts)), c.sExpected);
}

// The year is its distance from 2000, unpadded: 2005 gives 5 and 1999 gives -1. At 59.960 s the
// tenths round up to 600 without a carry, so the minute stays 59.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, KepDateTime,
                         ::testing::Values(TKepCase{kExample, 0, ""}, TKepCase{kExample, 1, "053"},
                                           TKepCase{kExample, 2, "k07"}, TKepCase{kExample, 3, "k07-053"},
                                           TKepCase{kExample, 4, "19305"}, TKepCase{kExample, 5, "19305-053"},
                                           TKepCase{kExample, 6, "19305k07"},
                                           TKepCase{kExample, 7, "19305k07-053"},
                                           TKepCase{At(2019, 12, 31, 23, 59, 59, 960), 7, "19c31x59-600"},
                                           TKepCase{At(2019, 10, 1, 0, 0, 0, 49), 7, "19a01a00-000"},
                                           TKepCase{At(2005, 11, 9, 13, 45, 12, 250), 7, "5b09n45-122"},
                                           TKepCase{At(1999, 7, 4, 6, 30, 0, 0), 6, "-1704g30"},
                                           // Higher bits are ignored.
                                           TKepCase{kExample, 8, ""}, TKepCase{kExample, 15, "19305k07-053"},
                                           TKepCase{At(2019, 9, 5, 12, 0, 0, 0), 6, "19905m00"}));

TEST(KepDateTime, SecondsInTenthsRoundHalfToEven)
{
    // A tie goes to the even tenth: 12.350 s is 123.5 tenths and gives 124, 12.250 s is 122.5 and
    // gives 122.
    EXPECT_EQ(sSecPlusMillisToTenths(12, 350), "124");
    EXPECT_EQ(sSecPlusMillisToTenths(12, 250), "122");
    EXPECT_EQ(sSecPlusMillisToTenths(0, 50), "000");
    EXPECT_EQ(sSecPlusMillisToTenths(0, 150), "002");
    EXPECT_EQ(sSecPlusMillisToTenths(9, 999), "100");
    EXPECT_EQ(sSecPlusMillisToTenths(59, 950), "600");
}

TEST(KepDateTime, MonthAndTwoDigitHelpers)
{
    EXPECT_EQ(sMoInOne(9), "9");
    EXPECT_EQ(sMoInOne(10), "a");
    EXPECT_EQ(sMoInOne(11), "b");
    EXPECT_EQ(sMoInOne(12), "c");
    // Values out of range give a filler of the usual width: M for a month, xx for a number above
    // 99.
    EXPECT_EQ(sMoInOne(0), "M");
    EXPECT_EQ(sMoInOne(13), "M");
    EXPECT_EQ(sTwoDigits(5), "05");
    EXPECT_EQ(sTwoDigits(0), "00");
    EXPECT_EQ(sTwoDigits(99), "99");
    EXPECT_EQ(sTwoDigits(100), "xx");
}

TEST(KepDateTime, HourLetters)
{
    // Letters count from a at hour 0, so 10 is k and 23 is x.
    EXPECT_EQ(sBuildKepDateTime(At(2019, 1, 1, 0, 0, 0, 0), 2), "a00");
    EXPECT_EQ(sBuildKepDateTime(At(2019, 1, 1, 12, 0, 0, 0), 2), "m00");
    EXPECT_EQ(sBuildKepDateTime(At(2019, 1, 1, 23, 0, 0, 0), 2), "x00");
}

TEST(AddSpacesLeft, PadsButNeverCuts)
{
    EXPECT_EQ(sAddSpacesLeft("7", 5), "    7");
    EXPECT_EQ(sAddSpacesLeft("123456", 5), "123456");
    EXPECT_EQ(sAddSpacesLeft("abc", 0), "abc");
    EXPECT_EQ(sAddSpacesLeft("", 2), "  ");
}

} // namespace
