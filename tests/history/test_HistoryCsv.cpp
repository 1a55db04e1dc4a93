/*
 * Checks the CSV text made from log records: the header, whole lines and local times with their
 * UTC offset. The records are built by hand and their offsets come from a TUtcOffsetTracker, whose
 * answer can depend on the records it was given before, so the tests that need one create their
 * own.
 */
#include "history/HistoryCsv.h"
#include "tests/common/LogMaker.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Bit n of bValid says whether channel n holds a number; the default 0xF marks all four.
TLogRecord Rec(const TCivilMinute& c, std::uint8_t bValid = 0xF)
{
    TLogRecord r;
    r.iMinute = iLocalMinuteOf(c);
    r.iValue = {512, 215, 487, -12};
    r.bValid = bValid;
    r.boFlag = true;
    r.liCycle = 42;
    return r;
}

TEST(Csv, HeaderAndOneLinePerRecord)
{
    const TTimeZone tz("Europe/Berlin");
    EXPECT_EQ(sCsvHeader(), "time,channel 0,channel 1,channel 2,channel 3,flag,cycle,reading\r\n");
    TUtcOffsetTracker offsets;
    const TLogRecord r = Rec({2026, 12, 1, 6, 5});
    EXPECT_EQ(sCsvLine(r, offsets.iOffsetOf(r)), "2026-12-01T06:05+01:00,512,215,487,-12,1,42,good\r\n");
    const TLogRecord rSummer = Rec({2026, 7, 1, 6, 5}, 0b0101);
    // 0b0101 sets bits 0 and 2, so channels 1 and 3 become empty fields between their commas and
    // the last field reads partial instead of good.
    EXPECT_EQ(sCsvLine(rSummer, offsets.iOffsetOf(rSummer)),
              "2026-07-01T06:05+02:00,512,,487,,1,42,partial\r\n");
}

TEST(Csv, OffsetsWestOfUtcAndOnTheHalfHour)
{
    // Minute 0 is 2000-01-01 00:00 local time and the offset is in seconds: 5 * 3600 + 1800 gives
    // +05:30. The offset is only appended; it does not shift the time.
    EXPECT_EQ(sIsoLocalTime(0, -5 * 3600), "2000-01-01T00:00-05:00");
    EXPECT_EQ(sIsoLocalTime(0, 5 * 3600 + 1800), "2000-01-01T00:00+05:30");
    EXPECT_EQ(sIsoLocalTime(0, 0), "2000-01-01T00:00+00:00");
}

TEST(Csv, TheRepeatedHourAtTheEndOfSummerTimeTakesItsOffsetFromTheOrderOfTheLog)
{
    // In Berlin on 2026-10-25 the clock goes from 03:00 summer time back to 02:00.
    const TTimeZone tz("Europe/Berlin");
    const TCivilMinute aWhen[] = {{2026, 10, 25, 1, 59}, {2026, 10, 25, 2, 30}, {2026, 10, 25, 2, 59},
                                  {2026, 10, 25, 2, 0},  {2026, 10, 25, 2, 30}, {2026, 10, 25, 3, 0}};
    const char* const asExpected[] = {"2026-10-25T01:59+02:00", "2026-10-25T02:30+02:00",
                                      "2026-10-25T02:59+02:00", "2026-10-25T02:00+01:00",
                                      "2026-10-25T02:30+01:00", "2026-10-25T03:00+01:00"};
    // One tracker must see all six records in this order: 02:30 occurs twice with equal fields,
    // and only the step back from 02:59 to 02:00 tells the second from the first.
    TUtcOffsetTracker offsets;
    for (std::size_t i = 0; i < std::size(aWhen); ++i) {
        const TLogRecord r = Rec(aWhen[i]);
        EXPECT_EQ(sIsoLocalTime(r.iMinute, offsets.iOffsetOf(r)), asExpected[i]) << i;
    }
}

TEST(Csv, AMinuteTheStartOfSummerTimeSkipsKeepsTheOffsetBeforeIt)
{
    // 2026-03-29 02:30 does not exist in Berlin; only a clock set by hand could log it.
    const TTimeZone tz("Europe/Berlin");
    TUtcOffsetTracker offsets;
    const TLogRecord r = Rec({2026, 3, 29, 2, 30});
    EXPECT_EQ(offsets.iOffsetOf(r), 3600);
}

} // namespace
