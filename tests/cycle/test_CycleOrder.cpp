// Whole cycles against a loopback device: each step sees what the steps before it made.

#include "app/TGX512_readings_f1.h"
#include "files/DoneWithLib.h"
#include "tests/common/GX512Rig.h"
#include "tests/common/LoopbackServers.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

class CycleOrder : public ::testing::Test {
protected:
    CycleOrder()
        : rig([this](TGX512Seams&, const TTempWorkDir& dir) {
              WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")),
                             "[MainElements]\r\nIPAddr=" + server.HostAndPort() +
                                 "\r\nPage=index.htm\r\nHowOftenCrudeControl=1\r\n");
          })
    {
        server.Set("/index.htm", {200, sDevicePageWithDataLine("0512+2150487-0121"), {}});
        rig.Activate();
    }

    QRgb Pixel(int x, int y) { return rig.core->GraphPicture().pixel(x, y) & 0xFFFFFF; }
    std::string DataLog() const { return ReadFileBytes(rig.dir.File(QStringLiteral("DtLgGX512.txt"))); }

    TPageServer server;
    TGX512Rig rig;
};

TEST_F(CycleOrder, OneReadingEndToEnd)
{
    rig.RunCycles(1);
    TGX512f1& f = *rig.f1;
    EXPECT_EQ(rig.dialogs->lsMessages, QStringList{});
    // Stamped with the cycle's start time, numbered before the cycle counts itself.
    const QString sRecord = QStringLiteral("19305k07,0,255,0512, +215,0487, -012,1,    0");
    EXPECT_EQ(rig.Lines(f.meLog), QStringList{sRecord});
    EXPECT_EQ(rig.Lines(f.meBufferForDataToGoToDataFile).last(), sRecord);
    EXPECT_EQ(rig.Lines(rig.windows->GX512_readings_f1->meReadings).last(),
              QStringLiteral("0512+2150487-0121/hhhhsttthhhhstttb"));
    EXPECT_EQ(f.laCycles->text(), QStringLiteral("Cycles: 1"));
    // Cycle 0 plots into column 699 and then scrolls: its points stand in column 698,
    // and the new column is blank.
    EXPECT_EQ(Pixel(698, 75),
              ColorToQRgb(rig.core->Settings().file.clPColor[1]) & 0xFFFFFF); // channel 1, value 215
    EXPECT_EQ(Pixel(698, 182),
              ColorToQRgb(rig.core->Settings().file.clPColor[4]) & 0xFFFFFF); // digital bit on
    EXPECT_EQ(Pixel(699, 75), ColorToQRgb(kclGraphBG) & 0xFFFFFF);
    // The image saved before the shift holds the points.
    EXPECT_TRUE(QFile::exists(rig.dir.File(QStringLiteral("tmp.jpg"))));
}

TEST_F(CycleOrder, TheCycleThatAddsTheThirtiethLineFlushes)
{
    // Two heading lines, then one record per cycle: the 28th record is the 30th line.
    rig.RunCycles(27);
    EXPECT_EQ(rig.f1->meBufferForDataToGoToDataFile->count(), 29);
    EXPECT_FALSE(QFile::exists(rig.dir.File(QStringLiteral("DtLgGX512.txt"))));
    rig.RunCycles(1);
    EXPECT_EQ(rig.f1->meBufferForDataToGoToDataFile->count(), 0);
    const std::string sLog = DataLog();
    EXPECT_NE(sLog.find("---\r\n=== Defined data types:\r\n"), std::string::npos);
    EXPECT_NE(sLog.find(", -012,1,   27\r\n"), std::string::npos) << sLog;
}

TEST_F(CycleOrder, AFailedReadStillScrollsFlushesAndCounts)
{
    server.Set("/index.htm", {404, "no such page", {}});
    rig.f1->cbOperationSpeed->setChecked(true); // scroll every cycle
    rig.RunCycles(1);
    for (int i = 0; i < 30; ++i)
        rig.f1->meBufferForDataToGoToDataFile->add(QStringLiteral("kept %1").arg(i));
    rig.core->Picture().setPixel(699, 120, qRgb(1, 2, 3));
    rig.RunCycles(1);

    EXPECT_EQ(rig.core->liCycles(), 2);
    EXPECT_EQ(rig.f1->laCycles->text(), QStringLiteral("Cycles: 2"));
    EXPECT_EQ(rig.Lines(rig.f1->meLog), QStringList{});
    EXPECT_EQ(Pixel(698, 120), qRgb(1, 2, 3) & 0xFFFFFF);
    EXPECT_EQ(rig.f1->meBufferForDataToGoToDataFile->count(), 0);
    EXPECT_NE(DataLog().find("kept 29\r\n"), std::string::npos);
}

} // namespace
