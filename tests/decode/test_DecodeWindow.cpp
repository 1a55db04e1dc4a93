// The decoding steps of the main window: its channel table, the developer memo, and
// the record in the log memo and the buffer memo.

#include "tests/common/GX512Rig.h"

#include <gtest/gtest.h>

namespace {

class DecodeWindow : public testing::Test {
protected:
    DecodeWindow()
    {
        rig.Activate();
        nDevelBefore = int(rig.DevelLines().size());
    }
    QStringList NewDevelLines() const { return rig.DevelLines().mid(nDevelBefore); }

    TGX512Rig rig;
    TGX512f1* f1 = rig.f1;
    int nDevelBefore = 0;
};

TEST_F(DecodeWindow, FillsTheChannelTableFromTheDataLine)
{
    f1->PrelimFillDataFrmRaw(0, "0512+2150487-0121");
    f1->CalcIntegerEquiv(0);
    EXPECT_EQ((std::array<std::string, 8>{"0512", "+215", "0487", "-012", "1", "", "", ""}),
              f1->sDatumFrmDevice);
    EXPECT_TRUE(f1->boCrudeDigitalBitIs1);
    EXPECT_EQ((std::array<std::int32_t, 8>{512, 215, 487, -12, 0, 0, 0, 0}), f1->iDatumForPlotPoint);
    EXPECT_EQ(NewDevelLines(), QStringList{});

    f1->PrelimFillDataFrmRaw(0, "0512+2150487-0120");
    EXPECT_FALSE(f1->boCrudeDigitalBitIs1);
}

TEST_F(DecodeWindow, NamesEachBadFieldWithItsConvertersCode)
{
    f1->PrelimFillDataFrmRaw(0, "abcd512 \351bcd -121");
    f1->CalcIntegerEquiv(0);
    EXPECT_EQ((std::array<std::int32_t, 4>{999, 999, 999, -12}),
              (std::array<std::int32_t, 4>{f1->iDatumForPlotPoint[0], f1->iDatumForPlotPoint[1],
                                           f1->iDatumForPlotPoint[2], f1->iDatumForPlotPoint[3]}));
    const QStringList ls = NewDevelLines();
    ASSERT_EQ(ls.size(), 18);
    EXPECT_EQ(ls[2], "Encountered a string that wasn't a number:abcd");
    EXPECT_EQ(ls[5], "quote \"Error 19305e\"");
    EXPECT_EQ(ls[8], "Encountered a string that wasn't a number:512 ");
    EXPECT_EQ(ls[11], "quote \"Error 19305f\"");
    EXPECT_EQ(ls[14], QString::fromUtf8("Encountered a string that wasn't a number:\u00e9bcd"));
    EXPECT_EQ(ls[17], "quote \"Error 19305e\"");
}

TEST_F(DecodeWindow, AddsTheRecordToBothMemos)
{
    f1->PrelimFillDataFrmRaw(0, "0512+2150487-0121");
    f1->boNoErrorYet = true;
    f1->liCycles = 123456;
    f1->UseDataInsDataInsDatumFrmDeviceNArray(0);
    const QString sRecord = "19305k07,0,255,0512, +215,0487, -012,1,123456";
    EXPECT_EQ(rig.Lines(f1->meLog), QStringList{sRecord});
    EXPECT_EQ(rig.Lines(f1->meBufferForDataToGoToDataFile).last(), sRecord);
    EXPECT_EQ(rig.Lines(f1->meBufferForDataToGoToDataFile).size(), 3);
}

TEST_F(DecodeWindow, KeepsTheDevicesBytesInTheRecord)
{
    f1->PrelimFillDataFrmRaw(0, "\351512+2150487-0121");
    f1->boNoErrorYet = true;
    f1->UseDataInsDataInsDatumFrmDeviceNArray(0);
    EXPECT_EQ(f1->meLog->lineBytes(0), "19305k07,0,255,\351512, +215,0487, -012,1,    0");
}

TEST_F(DecodeWindow, MakesNoRecordAfterAFailedRead)
{
    f1->boNoErrorYet = false;
    f1->UseDataInsDataInsDatumFrmDeviceNArray(0);
    EXPECT_EQ(rig.Lines(f1->meLog), QStringList{});
    EXPECT_EQ(rig.Lines(f1->meBufferForDataToGoToDataFile).size(), 2);
}

} // namespace
