// Decoding a reading in the harvest, without any window: the channel table, the
// developer lines about bad fields, and the record that goes into the buffer.

#include "tests/common/HarvestRig.h"
#include "tests/core/HarvestLines.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each test starts with an activated harvest, and the mark taken after activation keeps start-up
// messages out of what NewDevelLines returns.
class HarvestDecode : public testing::Test {
protected:
    HarvestDecode()
    {
        rig.Activate();
        nDevelBefore = int(lines.lsDevel.size());
    }
    QStringList NewDevelLines() const { return lines.DevelFrom(nDevelBefore); }

    THarvestRig rig;
    // Built from *rig.core, as p is, so rig has to stay declared above both: members are
    // initialised in declaration order.
    THarvestLines lines{*rig.core};
    THarvest& p = *rig.core;
    int nDevelBefore = 0;
};

TEST_F(HarvestDecode, FillsTheChannelTableFromTheDataLine)
{
    DecodeLine(p, "0512+2150487-0121");
    // The 17 characters split into four fields of four and a final digit: 0512, +215, 0487, -012,
    // 1. That digit is kept as text in the fifth entry, yet its plot value stays 0.
    EXPECT_EQ((std::array<std::string, 8>{"0512", "+215", "0487", "-012", "1", "", "", ""}),
              p.Channels().sDatumFrmDevice);
    EXPECT_TRUE(p.Channels().boCrudeDigitalBitIs1);
    EXPECT_EQ((std::array<std::int32_t, 8>{512, 215, 487, -12, 0, 0, 0, 0}), p.Channels().iDatumForPlotPoint);
    EXPECT_EQ(NewDevelLines(), QStringList{});

    p.PrelimFillDataFrmRaw(0, "0512+2150487-0120");
    EXPECT_FALSE(p.Channels().boCrudeDigitalBitIs1);
}

TEST_F(HarvestDecode, NamesEachBadFieldWithItsConvertersCode)
{
    std::vector<std::string> lsBytes;
    QObject context;
    // The context object ends the connection when the test body returns; rig outlives the body,
    // and the lambda holds a reference to the local lsBytes.
    QObject::connect(rig.core, &THarvest::DevelBytesLines, &context, [&](const std::vector<std::string>& ls) {
        lsBytes.insert(lsBytes.end(), ls.begin(), ls.end());
    });
    // Splits into "abcd", "512 ", "\351bcd", " -12" and "1". The trailing space makes the second
    // field bad, while the leading space in the fourth still converts to -12. An octal escape
    // takes at most three digits, so "bcd" stays separate.
    DecodeLine(p, "abcd512 \351bcd -121");
    const auto& i = p.Channels().iDatumForPlotPoint;
    // A field that fails to convert is plotted as 999.
    EXPECT_EQ((std::array<std::int32_t, 4>{999, 999, 999, -12}),
              (std::array<std::int32_t, 4>{i[0], i[1], i[2], i[3]}));
    // Three bad fields give six lines each, with the text at offset 2 and the code at offset 5.
    // The assertion stops the test before the indexing below could run past the end.
    ASSERT_EQ(lsBytes.size(), 18u);
    EXPECT_EQ(lsBytes[2], "Encountered a string that wasn't a number:abcd");
    EXPECT_EQ(lsBytes[5], "quote \"Error 19305e\"");
    EXPECT_EQ(lsBytes[8], "Encountered a string that wasn't a number:512 ");
    EXPECT_EQ(lsBytes[11], "quote \"Error 19305f\"");
    EXPECT_EQ(lsBytes[14], "Encountered a string that wasn't a number:\351bcd"); // the device's byte
    EXPECT_EQ(lsBytes[17], "quote \"Error 19305e\"");
    EXPECT_EQ(NewDevelLines().size(), 18);
}

// The record carries the field's text, not its converted number: the field starting with \351
// appears unchanged, not as 999.
TEST_F(HarvestDecode, PutsTheRecordInTheBufferWithTheDevicesBytes)
{
    struct {
        const char* sDataLine;
        std::string sRecord;
    } const table[] = {
        {"0512+2150487-0121", "19305k07,0,255,0512, +215,0487, -012,1,    0"},
        {"\351512+2150487-0121", "19305k07,0,255,\351512, +215,0487, -012,1,    0"},
    };
    for (const auto& c : table) {
        // Emptied for each case so that the comparison below sees one record alone.
        lines.lsRecords.clear();
        const int nBefore = rig.core->RecordBuffer().count();
        p.UseDataInsDataInsDatumFrmDeviceNArray(0, DecodeLine(p, c.sDataLine));
        EXPECT_EQ(rig.core->RecordBuffer().count(), nBefore + 1);
        EXPECT_EQ(rig.core->RecordBuffer().Lines().back(), c.sRecord);
        EXPECT_EQ(lines.lsRecords, std::vector<std::string>{c.sRecord});
        EXPECT_EQ(p.sReadOutcome(), "Record: " + c.sRecord);
    }
    EXPECT_EQ(rig.core->RecordBuffer().count(), 4); // the two heading lines and two records
    // The record's last field is the cycle count, right-aligned in five places and wider
    // when it must be (the harvest's own count is 0 here).
    p.PrelimFillDataFrmRaw(0, "0512+2150487-0121");
    EXPECT_EQ(p.Channels().UseDataInsDataInsDatumFrmDeviceNArray("19305k07", 0, 123456),
              "19305k07,0,255,0512, +215,0487, -012,1,123456");
}

TEST(HarvestDecodeAfterAFailedRead, MakesNoRecord)
{
    THarvestRig rig([](TGX512Seams&, const TTempWorkDir& dir) {
        // No device answers on this address.
        WriteFileBytes(dir.File(u"GX512ini.txt"_s), "[MainElements]\r\nIPAddr=127.0.0.1:1\r\n");
    });
    THarvestLines lines{*rig.core};
    rig.Activate();
    rig.RunCycles(1);
    EXPECT_TRUE(lines.lsRecords.empty());
    // Just the two heading lines: the failed cycle added nothing to the buffer.
    EXPECT_EQ(rig.core->RecordBuffer().count(), 2);
}

} // namespace
