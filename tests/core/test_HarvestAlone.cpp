// The harvest without any window: it makes no widget, and no page it accepts can cost the
// view more than its first lines.

#include "tests/common/HarvestRig.h"
#include "tests/common/LoopbackServers.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

std::string sIniFor(const TPageServer& device)
{
    return "[MainElements]\r\nIPAddr=" + device.HostAndPort() +
           "\r\nPage=index.htm\r\nHowOftenCrudeControl=1\r\n";
}

TEST(HarvestAlone, RunsItsCyclesWithoutAWidget)
{
    TPageServer device;
    device.Set("/index.htm", {200, sDevicePageWithDataLine("0512+2150487-0121"), {}});
    THarvestRig rig([&](TGX512Seams&, const TTempWorkDir& dir) {
        WriteFileBytes(dir.File(u"GX512ini.txt"_s), sIniFor(device));
    });
    std::vector<TCycleOutcome> lOutcomes;
    QObject::connect(rig.core, &THarvest::CycleEnded,
                     [&](const TCycleOutcome& o) { lOutcomes.push_back(o); });
    rig.Activate();
    rig.RunCycles(30); // 28 records and the two heading lines: one flush
    rig.core->RequestClose();

    EXPECT_TRUE(QGuiApplication::topLevelWindows().isEmpty()); // and no widget: the program links none
    ASSERT_EQ(lOutcomes.size(), 30u);
    EXPECT_EQ(lOutcomes.back().liCycles, 30);
    EXPECT_EQ(lOutcomes.back().sReadOutcome, "Record: 19305k07,0,255,0512, +215,0487, -012,1,   29");
    const std::vector<std::string> lsLog = lsDataLogRecords(ReadFileBytes(rig.dir.File(u"DtLgGX512.txt"_s)));
    ASSERT_EQ(lsLog.size(), 30u);
    EXPECT_EQ(lsLog.front(), "19305k07,0,255,0512, +215,0487, -012,1,    0");
    EXPECT_TRUE(rig.core->boClosed());
    EXPECT_EQ(rig.dialogs->lsMessages, QStringList{});
}

// A page of a million empty lines is read (its lines 8 and 9 are the format and data
// lines), but only its first lines reach the view, with the number of the others.
TEST(HarvestAlone, ShowsABoundedPartOfAHugePage)
{
    TPageServer device;
    const std::string sHead = sDevicePageWithDataLine("0512+2150487-0121");
    device.Set("/index.htm", {200, sHead + std::string(1'000'000 - sHead.size(), '\n'), {}});
    THarvestRig rig([&](TGX512Seams&, const TTempWorkDir& dir) {
        WriteFileBytes(dir.File(u"GX512ini.txt"_s), sIniFor(device));
    });
    std::vector<std::string> lsShown;
    int nMore = -1;
    QObject::connect(rig.core, &THarvest::RawPage, [&](const std::vector<std::string>& ls, int n) {
        lsShown = ls;
        nMore = n;
    });
    rig.Activate();
    rig.RunCycles(1);

    ASSERT_EQ(lsShown.size(), std::size_t(kiRawPageLinesShown));
    EXPECT_EQ(lsShown[8], "0512+2150487-0121");
    const int nPageLines = 10 + int(1'000'000 - sHead.size());
    EXPECT_EQ(nMore, nPageLines - kiRawPageLinesShown);
    EXPECT_EQ(rig.core->sReadOutcome(), "Record: 19305k07,0,255,0512, +215,0487, -012,1,    0");
}

} // namespace
