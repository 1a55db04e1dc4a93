/*
 * Follows one data line through the channel table. PrelimFillDataFrmRaw cuts the line into text
 * fields, CalcIntegerEquiv turns them into numbers and reports what failed, and
 * UseDataInsDataInsDatumFrmDeviceNArray writes the text fields as a record. The record needs only
 * the cut, so the tests of it skip the conversion; values and plot flags are read after both
 * calls.
 */
#include "decode/ChannelTable.h"

#include <gtest/gtest.h>

namespace {

TEST(ChannelTable, StartsWithThePlaceholdersAndChannel0Unplotted)
{
    const TChannelTable t;
    EXPECT_EQ(t.sDatumFrmDevice[0], "p0");
    EXPECT_EQ(t.sDatumFrmDevice[4], "p4");
    EXPECT_EQ(t.sDatumFrmDevice[5], "");
    EXPECT_EQ(t.bParamIndexLast, 4);
    EXPECT_TRUE(t.boSuppressParamsData[0]);
    EXPECT_FALSE(t.boSuppressParamsData[1]);
}

TEST(ChannelTable, AFailedFieldIsNeitherAValueNorPlotted)
{
    TChannelTable t;
    const std::string sLine = "10000+2500541+1720"; // fields "1000", "0+25", "0054", "1+17", flag "2"
    t.PrelimFillDataFrmRaw(sLine);
    std::vector<std::string> lsDevel;
    const TReadVerdict v = t.CalcIntegerEquiv(sLine, lsDevel);
    EXPECT_EQ(v.eResult, EReadResult::Partial);
    EXPECT_EQ(t.iDatumForPlotPoint[1], kiNotANumber); // the stand-in stays in the table
    EXPECT_EQ(t.oValue(0), 1000);
    EXPECT_EQ(t.oValue(1), std::nullopt);
    EXPECT_EQ(t.oValue(2), 54);
    EXPECT_EQ(t.oValue(3), std::nullopt);
    const auto bo = t.boNotPlotted();
    EXPECT_TRUE(bo[0]); // suppressed
    EXPECT_TRUE(bo[1]);
    EXPECT_FALSE(bo[2]);
    EXPECT_TRUE(bo[3]);
    EXPECT_FALSE(bo[4]);                // the digital bit still is
    EXPECT_EQ(lsDevel.size(), 2u * 6u); // two message blocks: header and four lines each

    // The next good line brings the channels back.
    t.PrelimFillDataFrmRaw("0512+2150487-0121");
    lsDevel.clear();
    EXPECT_EQ(t.CalcIntegerEquiv("0512+2150487-0121", lsDevel).eResult, EReadResult::Good);
    EXPECT_EQ(t.oValue(1), 215);
    EXPECT_FALSE(t.boNotPlotted()[3]);
}

TEST(ChannelTable, TheRecordHoldsNoControlCharacterButTab)
{
    TChannelTable t;
    // The length is passed because a plain C string would end at the leading NUL. The literal is
    // split since a hex escape takes every hex digit that follows: "\x00512" would be one
    // character.
    const std::string sLine("\x00"
                            "512+2\t50\x1b"
                            "87-0\x7f"
                            "21\x01",
                            17);
    t.PrelimFillDataFrmRaw(sLine);
    const std::string s = t.UseDataInsDataInsDatumFrmDeviceNArray("t", 0, 42);
    // The tab counts as one character, so "+2\t5" gets a single blank to reach its width of five.
    EXPECT_EQ(s, "t,0,255,?512, +2\t5,0?87, -0?2,1,   42");
}

TEST(ChannelTable, TheRecordKeepsEveryFieldAsTheDeviceSentIt)
{
    TChannelTable t;
    t.PrelimFillDataFrmRaw("0512+2150487-0121");
    EXPECT_EQ(t.UseDataInsDataInsDatumFrmDeviceNArray("T", 0, 42), "T,0,255,0512, +215,0487, -012,1,   42");
    // This is the index of the last channel in use, not a count: 2 keeps channels 0 to 2 and drops
    // "-012" and "1".
    t.bParamIndexLast = 2;
    EXPECT_EQ(t.UseDataInsDataInsDatumFrmDeviceNArray("T", 0, 7), "T,0,255,0512, +215,0487,    7");
}

} // namespace
