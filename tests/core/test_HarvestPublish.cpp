// The page and its images in the publish folder, as the harvest publishes them at a scroll
// and a flush, without any window.

#include "history/LocalMinute.h"
#include "history/PublishedPage.h"
#include "settings/SettingsFile.h"
#include "tests/common/HarvestRig.h"
#include "tests/common/LogMaker.h"
#include "tests/core/HarvestLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class HarvestPublish : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig = std::make_unique<THarvestRig>([](TGX512Seams&, const TTempWorkDir& dir) {
            WriteFileBytes(dir.File(u"GX512ini.txt"_s),
                           "[OtherParamSettings]\r\nPublishPage=1\r\n[MainElements]\r\n"
                           "WhatSourceIs=<script>x</script>\r\n");
        });
        lines = std::make_unique<THarvestLines>(*rig->core);
        rig->clock.dtNow = QDateTime(QDate(2026, 12, 16), QTime(5, 0, 0));
        std::vector<std::string> ls = lsNoticeLines();
        for (int i = 0; i < 600; ++i)
            ls.push_back(sLogRecord(CivilOf(iLocalMinuteOf(rig->clock.dtNow) - 600 + i),
                                    {500, 200 + i % 30, 480, 170}, i % 2 == 0, i));
        WriteLogLines(rig->dir.File(u"DtLgGX512.txt"_s).toStdString(), ls);
        rig->Activate();
        THarvest& h = *rig->core;
        THarvestSettings s = h.Settings();
        s.file.sSaveToStaticFN = rig->dir.File(u"graph"_s);
        h.SetSettings(s);
        h.BuildsSaveToStaticPathAndExtn(s.file.sSaveToStaticFN, u".jpg"_s);
        h.SetCanWriteToImageFile(true);
        h.UpdateBoDoSincesEtc(); // the calendar reads the clock, as a cycle does first
        DrawTheBarsDue(h.Calendar());
        h.Channels().sDatumFrmDevice = {"<scr", "ipt>", "0487", "-012", "1"};
        h.Channels().boCrudeDigitalBitIs1 = true;
        // A reading now, of the fields above: the page is current.
        ASSERT_EQ(h.Calendar().dtNowish(), rig->clock.dtNow);
        h.UseDataInsDataInsDatumFrmDeviceNArray(0, TReadVerdict{});
        ASSERT_EQ(h.dtLastReading(), rig->clock.dtNow);
    }
    QString File(const char* s) const { return rig->dir.File(QLatin1String(s)); }
    // A scroll, then the publisher's work and the report of its failures.
    void Scroll()
    {
        THarvest& p = *rig->core;
        p.ScrollGraphPrepNewLines();
        p.WaitForPublisher();
        THarvestRig::Settle();
    }
    int nPublishFailures() const { return int(lines->lsDevel.filter(u"Could not publish"_s).size()); }

    // Declared before lines, so destroyed after it: lines is made from this rig's harvest.
    std::unique_ptr<THarvestRig> rig;
    std::unique_ptr<THarvestLines> lines;
};

TEST_F(HarvestPublish, EachSaveOfTheImageWritesThePageAndTheViewsInTheirOwnFolder)
{
    Scroll();
    ASSERT_TRUE(QFile::exists(File("graph.jpg")));
    const QString sPage = QString::fromStdString(ReadFileBytes(File("public/index.html")));
    // The page's own stale mark is its only script: the note from the settings is text.
    EXPECT_EQ(sPage.count(u"<script"_s, Qt::CaseInsensitive), 1) << sPage.toStdString();
    EXPECT_TRUE(sPage.contains(u"id=\"note\">&lt;script&gt;x&lt;/script&gt;<"_s));
    EXPECT_TRUE(sPage.contains(u"id=\"value0\">&lt;scr<"_s));
    EXPECT_TRUE(sPage.contains(u"id=\"value1\">ipt&gt;<"_s));
    EXPECT_TRUE(sPage.contains(u"src=\"strip-chart.jpg\""_s));
    EXPECT_FALSE(QImage(File("public/strip-chart.jpg")).isNull());
    // Captions 1 and 3 name channels 1 and 3; channels 0 and 2 have no name of their own here.
    EXPECT_TRUE(sPage.contains(u"id=\"name0\">channel 0<"_s));
    EXPECT_TRUE(sPage.contains(u"id=\"name1\">Tture on P0<"_s));
    EXPECT_TRUE(sPage.contains(u"id=\"name2\">channel 2<"_s));
    EXPECT_TRUE(sPage.contains(u"id=\"name3\">Tture on P1<"_s));
    const QString sOffset = sUtcOffsetText(rig->clock.dtNow.offsetFromUtc());
    EXPECT_TRUE(sPage.contains(QStringLiteral("2026-12-16 05:00:00%1</time>").arg(sOffset)))
        << sPage.toStdString();
    for (const char* sView : {"day.png", "week.png", "month.png", "year.png"}) {
        EXPECT_TRUE(sPage.contains(QStringLiteral("src=\"%1\"").arg(QLatin1String(sView)))) << sView;
        const QImage img(File("public/") + QLatin1String(sView));
        EXPECT_FALSE(img.isNull()) << sView;
    }
    // Nothing else of the working folder's is in the publish folder, nothing of it beside the image.
    QStringList lsExpected = PublishedFilesIn(File("public")).lsFileNames();
    lsExpected.sort();
    EXPECT_EQ(QDir(File("public")).entryList(QDir::Files, QDir::Name), lsExpected);
    EXPECT_FALSE(QFile::exists(File("graph.html")));
    EXPECT_FALSE(QFile::exists(File("index.html")));
    EXPECT_EQ(nPublishFailures(), 0) << lines->lsDevel.join(u'\n').toStdString();
}

TEST_F(HarvestPublish, TheDayViewAndTheStripChartFollowEachFlushTheWeekEachHour)
{
    Scroll();
    const std::string sDay1 = ReadFileBytes(File("public/day.png"));
    const std::string sWeek1 = ReadFileBytes(File("public/week.png"));
    const std::string sStrip1 = ReadFileBytes(File("public/strip-chart.jpg"));

    // New readings nine minutes later, then a flush of the log and no scroll: the day
    // view and the page's strip chart show them, the week view waits.
    rig->clock.dtNow = rig->clock.dtNow.addSecs(9 * 60);
    for (int i = 0; i < 9; ++i)
        rig->core->RecordBuffer().Add(
            sLogRecord(CivilOf(iLocalMinuteOf(rig->clock.dtNow) - i), {900, 900, 900, 900}, true, 9000 + i));
    THarvest& p = *rig->core;
    p.Picture().fill(Qt::yellow);
    p.FlushBuffer(false);
    p.WaitForPublisher();
    THarvestRig::Settle();
    EXPECT_NE(ReadFileBytes(File("public/day.png")), sDay1);
    EXPECT_NE(ReadFileBytes(File("public/strip-chart.jpg")), sStrip1);
    EXPECT_EQ(ReadFileBytes(File("public/week.png")), sWeek1);
    const QString sPage = QString::fromStdString(ReadFileBytes(File("public/index.html")));
    EXPECT_TRUE(
        sPage.contains(QStringLiteral("id=\"drawn-day\">Drawn: <time datetime=\"2026-12-16T05:09:00%1\">")
                           .arg(sUtcOffsetText(rig->clock.dtNow.offsetFromUtc()))))
        << sPage.toStdString();

    rig->clock.dtNow = rig->clock.dtNow.addSecs(60 * 60);
    Scroll();
    EXPECT_NE(ReadFileBytes(File("public/week.png")), sWeek1);
    EXPECT_EQ(nPublishFailures(), 0) << lines->lsDevel.join(u'\n').toStdString();
}

TEST_F(HarvestPublish, AUnitSetByHandIsOnTheViewsTablesAndTheOthersHaveNone)
{
    // "Unit 1=" of [GraphCaptions] is read, and never written back.
    const TSettingsRead read = ReadSettingsText("[GraphCaptions]\r\nUnit 1=deg F\r\n");
    EXPECT_EQ(read.settings.sChannelUnit[1], u"deg F"_s);
    EXPECT_EQ(read.settings.sChannelUnit[0], u""_s);
    THarvestSettings s = rig->core->Settings();
    s.file.sChannelUnit = read.settings.sChannelUnit;
    rig->core->SetSettings(s);
    Scroll();
    const QString sPage = QString::fromStdString(ReadFileBytes(File("public/index.html")));
    const qsizetype i = sPage.indexOf(u"id=\"stats-day\""_s);
    ASSERT_GE(i, 0) << sPage.toStdString();
    EXPECT_EQ(
        sPage.indexOf(u"<tr><th>Tture on P0</th><td>200 deg F</td><td>214.5 deg F</td><td>229 deg F</td>"_s
                      "<td>229 deg F</td></tr>",
                      i),
        sPage.indexOf(u"<tr><th>Tture on P0</th>"_s, i))
        << sPage.toStdString();
    EXPECT_GT(
        sPage.indexOf(u"<tr><th>channel 0</th><td>500</td><td>500.0</td><td>500</td><td>500</td></tr>"_s, i),
        i);
    EXPECT_EQ(nPublishFailures(), 0);
}

TEST_F(HarvestPublish, WithPublishingOffNothingIsPublished)
{
    THarvestSettings s = rig->core->Settings();
    s.file.boPublishPage = false;
    rig->core->SetSettings(s);
    Scroll();
    EXPECT_TRUE(QFile::exists(File("graph.jpg")));
    EXPECT_FALSE(QFile::exists(File("public")));
}

TEST_F(HarvestPublish, AFolderThatTakesNoFilesIsReportedOnceAndTheScrollGoesOn)
{
    Scroll();
    // Each page write now fails: the page's name is taken by a folder.
    QFile::remove(File("public/index.html"));
    ASSERT_TRUE(QDir(File("public")).mkdir(u"index.html"_s));
    const int nBefore = nPublishFailures();
    Scroll();
    Scroll();
    EXPECT_EQ(nPublishFailures(), nBefore + 1) << lines->lsDevel.join(u'\n').toStdString();
    EXPECT_TRUE(QFile::exists(File("public/day.png")));

    // The folder gone, the next scroll writes the page again.
    ASSERT_TRUE(QDir(File("public")).rmdir(u"index.html"_s));
    Scroll();
    EXPECT_TRUE(QFileInfo(File("public/index.html")).isFile());
    EXPECT_EQ(nPublishFailures(), nBefore + 1);
    // A failure after a good publish is news again.
    ASSERT_TRUE(QFile::remove(File("public/index.html")));
    ASSERT_TRUE(QDir(File("public")).mkdir(u"index.html"_s));
    Scroll();
    EXPECT_EQ(nPublishFailures(), nBefore + 2) << lines->lsDevel.join(u'\n').toStdString();
}

} // namespace
