// Decoding a reading in the harvest, without any window: the channel table, the
// developer lines about bad fields, and the record that goes into the buffer.

#include "tests/common/HarvestRig.h"
#include "tests/core/HarvestLines.h"

#include <gtest/gtest.h>

namespace {

class HarvestDecode : public testing::Test {
protected:
    HarvestDecode()
    {
        rig.Activate();
        nDevelBefore = int(lines.lsDevel.size());
    }
    QStringList NewDevelLines() const { return lines.DevelFrom(nDevelBefore); }

    THarvestRig rig;
    THarvestLines lines{*rig.core};
    THarvestProbe p = rig.Probe();
    int nDevelBefore = 0;
};

TEST_F(HarvestDecode, FillsTheChannelTableFromTheDataLine)
{
    p.PrelimFillDataFrmRaw("0512+2150487-0121");
    p.CalcIntegerEquiv();
    EXPECT_EQ((std::array<std::string, 8>{"0512", "+215", "0487", "-012", "1", "", "", ""}),
              p.sDatumFrmDevice());
    EXPECT_TRUE(p.boCrudeDigitalBitIs1());
    EXPECT_EQ((std::array<std::int32_t, 8>{512, 215, 487, -12, 0, 0, 0, 0}), p.iDatumForPlotPoint());
    EXPECT_EQ(NewDevelLines(), QStringList{});

    p.PrelimFillDataFrmRaw("0512+2150487-0120");
    EXPECT_FALSE(p.boCrudeDigitalBitIs1());
}

TEST_F(HarvestDecode, NamesEachBadFieldWithItsConvertersCode)
{
    std::vector<std::string> lsBytes;
    QObject context;
    QObject::connect(rig.core, &THarvest::DevelBytesLines, &context, [&](const std::vector<std::string>& ls) {
        lsBytes.insert(lsBytes.end(), ls.begin(), ls.end());
    });
    p.PrelimFillDataFrmRaw("abcd512 \351bcd -121");
    p.CalcIntegerEquiv();
    const auto& i = p.iDatumForPlotPoint();
    EXPECT_EQ((std::array<std::int32_t, 4>{999, 999, 999, -12}),
              (std::array<std::int32_t, 4>{i[0], i[1], i[2], i[3]}));
    ASSERT_EQ(lsBytes.size(), 18u);
    EXPECT_EQ(lsBytes[2], "Encountered a string that wasn't a number:abcd");
    EXPECT_EQ(lsBytes[5], "quote \"Error 19305e\"");
    EXPECT_EQ(lsBytes[8], "Encountered a string that wasn't a number:512 ");
    EXPECT_EQ(lsBytes[11], "quote \"Error 19305f\"");
    EXPECT_EQ(lsBytes[14], "Encountered a string that wasn't a number:\351bcd"); // the device's byte
    EXPECT_EQ(lsBytes[17], "quote \"Error 19305e\"");
    EXPECT_EQ(NewDevelLines().size(), 18);
}

TEST_F(HarvestDecode, PutsTheRecordInTheBufferWithTheDevicesBytes)
{
    struct {
        const char* sDataLine;
        std::int32_t liCycles;
        std::string sRecord;
    } const table[] = {
        {"0512+2150487-0121", 123456, "19305k07,0,255,0512, +215,0487, -012,1,123456"},
        {"\351512+2150487-0121", 0, "19305k07,0,255,\351512, +215,0487, -012,1,    0"},
    };
    for (const auto& c : table) {
        p.PrelimFillDataFrmRaw(c.sDataLine);
        p.boNoErrorYet() = true;
        p.liCycles() = c.liCycles;
        lines.lsRecords.clear();
        const int nBefore = rig.core->RecordBuffer().count();
        p.UseDataInsDataInsDatumFrmDeviceNArray();
        EXPECT_EQ(rig.core->RecordBuffer().count(), nBefore + 1);
        EXPECT_EQ(rig.core->RecordBuffer().Lines().back(), c.sRecord);
        EXPECT_EQ(lines.lsRecords, std::vector<std::string>{c.sRecord});
        EXPECT_EQ(p.sReadOutcome(), "Record: " + c.sRecord);
    }
    EXPECT_EQ(rig.core->RecordBuffer().count(), 4); // the two heading lines and two records
}

TEST_F(HarvestDecode, MakesNoRecordAfterAFailedRead)
{
    p.PrelimFillDataFrmRaw("0512+2150487-0121");
    p.boNoErrorYet() = false;
    p.UseDataInsDataInsDatumFrmDeviceNArray();
    EXPECT_TRUE(lines.lsRecords.empty());
    EXPECT_EQ(rig.core->RecordBuffer().count(), 2);
}

} // namespace
