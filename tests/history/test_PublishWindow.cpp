// The page beside the image, as the main window publishes it at a scroll and after reads.

#include "app/TGX512_readings_f1.h"
#include "history/PublishedPage.h"
#include "tests/common/GX512Rig.h"
#include "tests/common/LogMaker.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

TEST(PublishSetting, ReadFromTheFileShownInTheBoxAndSavedBack)
{
    for (const auto& [sValue, boTicked] :
         {std::pair{"1", true}, std::pair{"0", false}, std::pair{"2", false}, std::pair{"yes", false}}) {
        auto rig = RigWithSettings(std::string("[OtherParamSettings]\r\nPublishPage=") + sValue + "\r\n");
        EXPECT_EQ(rig->f1->cbPublishPage->isChecked(), boTicked) << sValue;
        rig->f1->cbPublishPage->setChecked(!boTicked);
        rig->f1->SaveIniFileSettings();
        const std::string sSaved = ReadFileBytes(rig->SettingsFile());
        EXPECT_NE(sSaved.find(boTicked ? "PublishPage=0\r\n" : "PublishPage=1\r\n"), std::string::npos)
            << sSaved;
    }
    TGX512Rig rigDefault;
    EXPECT_FALSE(rigDefault.f1->cbPublishPage->isChecked());
}

class PublishWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig = RigWithSettings(
            "[OtherParamSettings]\r\nPublishPage=1\r\n[MainElements]\r\nWhatSourceIs=<script>x</script>\r\n");
        rig->clock.dtNow = QDateTime(QDate(2026, 12, 16), QTime(5, 0, 0));
        std::vector<std::string> ls = lsNoticeLines();
        for (int i = 0; i < 600; ++i)
            ls.push_back(sLogRecord(CivilOf(iLocalMinuteOf(rig->clock.dtNow) - 600 + i),
                                    {500, 200 + i % 30, 480, 170}, i % 2 == 0, i));
        WriteLogLines(rig->dir.File("DtLgGX512.txt").toStdString(), ls);
        rig->Activate();
        TGX512f1& f = *rig->f1;
        f.eSaveToStaticFn->setText(rig->dir.File("graph"));
        f.boCanWriteToImageFile = true;
        f.boHHBarDoneThisHH = f.boMidnightBarDoneToday = true;
        f.sDatumFrmDevice = {"<scr", "ipt>", "0487", "-012", "1"};
        f.boCrudeDigitalBitIs1 = true;
        f.dtLastReading = rig->clock.dtNow;
    }
    QString File(const char* s) const { return rig->dir.File(s); }

    std::unique_ptr<TGX512Rig> rig;
};

TEST_F(PublishWindow, EachSaveOfTheImageWritesThePageAndTheViewsBesideIt)
{
    rig->f1->ScrollGraphPrepNewLines();
    ASSERT_TRUE(QFile::exists(File("graph.jpg")));
    const QString sPage = QString::fromStdString(ReadFileBytes(File("graph.html")));
    EXPECT_FALSE(sPage.contains("<script")) << sPage.toStdString();
    EXPECT_TRUE(sPage.contains("id=\"note\">&lt;script&gt;x&lt;/script&gt;<"));
    EXPECT_TRUE(sPage.contains("id=\"value0\">&lt;scr<"));
    EXPECT_TRUE(sPage.contains("id=\"value1\">ipt&gt;<"));
    EXPECT_TRUE(sPage.contains("src=\"graph.jpg\""));
    for (const char* sView : {"graph-day.png", "graph-week.png", "graph-month.png", "graph-year.png"}) {
        EXPECT_TRUE(sPage.contains(QStringLiteral("src=\"%1\"").arg(sView))) << sView;
        const QImage img(File(sView));
        EXPECT_FALSE(img.isNull()) << sView;
    }
    EXPECT_FALSE(QFile::exists(File("index.html")));
    EXPECT_TRUE(rig->DevelLines().filter("Could not publish").isEmpty())
        << rig->DevelLines().join('\n').toStdString();
}

TEST_F(PublishWindow, TheDayViewFollowsEveryScrollTheOthersAtMostOnceAnHour)
{
    rig->f1->ScrollGraphPrepNewLines();
    const std::string sDay1 = ReadFileBytes(File("graph-day.png"));
    const std::string sWeek1 = ReadFileBytes(File("graph-week.png"));

    // New readings an hour's quarter later: the day view shows them, the week view waits.
    rig->clock.dtNow = rig->clock.dtNow.addSecs(15 * 60);
    for (int i = 0; i < 15; ++i)
        rig->f1->meBufferForDataToGoToDataFile->addBytes(
            sLogRecord(CivilOf(iLocalMinuteOf(rig->clock.dtNow) - i), {900, 900, 900, 900}, true, 9000 + i));
    rig->f1->ScrollGraphPrepNewLines();
    EXPECT_NE(ReadFileBytes(File("graph-day.png")), sDay1);
    EXPECT_EQ(ReadFileBytes(File("graph-week.png")), sWeek1);

    rig->clock.dtNow = rig->clock.dtNow.addSecs(45 * 60);
    rig->f1->ScrollGraphPrepNewLines();
    EXPECT_NE(ReadFileBytes(File("graph-week.png")), sWeek1);
}

TEST_F(PublishWindow, UntickedNothingIsPublished)
{
    rig->f1->cbPublishPage->setChecked(false);
    rig->f1->ScrollGraphPrepNewLines();
    EXPECT_TRUE(QFile::exists(File("graph.jpg")));
    EXPECT_FALSE(QFile::exists(File("graph.html")));
    EXPECT_FALSE(QFile::exists(File("graph-day.png")));
}

TEST_F(PublishWindow, AFolderThatTakesNoFilesIsReportedOnceAndTheScrollGoesOn)
{
    rig->f1->ScrollGraphPrepNewLines();
    // Each page write now fails: the page's name is taken by a folder.
    QFile::remove(File("graph.html"));
    ASSERT_TRUE(QDir(rig->dir.Path()).mkdir("graph.html"));
    const int nBefore = int(rig->DevelLines().filter("Could not publish").size());
    rig->f1->ScrollGraphPrepNewLines();
    rig->f1->ScrollGraphPrepNewLines();
    EXPECT_EQ(rig->DevelLines().filter("Could not publish").size(), nBefore + 1)
        << rig->DevelLines().join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(File("graph-day.png")));
}

} // namespace
