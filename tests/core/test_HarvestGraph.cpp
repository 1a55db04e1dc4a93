// The strip chart as the harvest draws it, without any window: the picture, the plot of
// a reading, the scroll with its bars, and the two caption lines.

#include "files/DevelMsgs.h"
#include "graph/GraphBitmap.h"
#include "tests/common/HarvestRig.h"
#include "tests/common/LoopbackServers.h"
#include "tests/common/Pixels.h"
#include "tests/core/HarvestLines.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kBelowCaptions = 60; // rows from here down carry no caption text

// The column x from row y0 down is all of one colour.
bool boColumnIs(const QImage& img, int x, TColor cl, int y0 = 0)
{
    // A y0 at or past the picture's height compares no pixel and gives true, so y0 has to lie
    // inside the picture for the answer to mean anything.
    for (int y = y0; y < img.height(); ++y)
        if (PixelAt(img, x, y) != cl)
            return false;
    return true;
}

// Copies the settings, lets change edit the copy and hands the whole back through SetSettings, so
// fields that change leaves alone keep their values.
template <typename F> void ChangeSettings(THarvest& h, F&& change)
{
    THarvestSettings s = h.Settings();
    change(s);
    h.SetSettings(s);
}

// Each test gets a fresh device and rig, activated with debug mode on so that one cycle moves the
// chart by exactly one column. The tests lean on this when they count columns.
class HarvestGraph : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig.Activate();
        // A device that gives no reading: the cycles draw no points over the columns.
        ChangeSettings(*rig.core, [this](THarvestSettings& s) {
            s.boDebugMode = true; // a read and a scroll every cycle
            s.file.sIPAddr = QString::fromStdString(device.HostAndPort());
        });
    }
    QImage& Pic() { return rig.core->Picture(); }
    // Plotting sets single pixels and leaves the rest of the column as it was, so a test that
    // loops over cases must wipe column 699 first or it would see the points of the case before.
    void ClearColumn699() { DrawColumn(Pic(), 699, kWhite); }
    // Every channel in its own colour.
    void SetChannelColours()
    {
        ChangeSettings(*rig.core, [](THarvestSettings& s) {
            s.file.clAColor = {RGBToColor(1, 0, 0), RGBToColor(2, 0, 0)};
            for (int i = 0; i < kChannels; ++i)
                s.file.clPColor[std::size_t(i)] = RGBToColor(0, std::uint8_t(10 + i), 0);
        });
    }
    const std::array<TColor, kChannels>& clP() const { return rig.core->Settings().file.clPColor; }
    const std::array<TColor, 2>& clA() const { return rig.core->Settings().file.clAColor; }

    // Members are destroyed in reverse order, so the device outlives the rig that reads from it.
    // The lines member takes *rig.core in its initialiser and so has to stay below rig.
    TPageServer device; // every page is missing
    THarvestRig rig;
    THarvestLines lines{*rig.core};
};

TEST_F(HarvestGraph, SetUpDrawsOneWhite700By200PictureWithCaptions)
{
    const QImage& pic = rig.core->GraphPicture();
    EXPECT_EQ(&pic, &Pic());
    EXPECT_EQ(pic.size(), QSize(700, 200));
    EXPECT_EQ(pic.depth(), 32);
    for (int x = 0; x < 700; ++x)
        ASSERT_TRUE(boColumnIs(pic, x, kWhite, kBelowCaptions)) << x;
    // Counts dark pixels by their red part alone, in the top left 300 by 34 box. The bound of 100
    // only shows that text is there and does not pin the font's exact shapes.
    int nDark = 0;
    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 300; ++x)
            nDark += qRed(pic.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(nDark, 100); // the two caption lines
}

TEST_F(HarvestGraph, PlotPixelSetsOneRowOfTheNewestColumn)
{
    // The rows follow (290 - value) modulo 200, kept in 0 to 199. So 100 gives 190, 291 gives -1
    // and wraps to 199, and -110 gives 400 and wraps to 0. Values 200 apart, such as 90 and 290,
    // share a row.
    struct {
        std::int32_t iValue;
        int iRow;
    } const table[] = {{90, 0},   {91, 199},  {290, 0},   {291, 199}, {-109, 199},
                       {-110, 0}, {100, 190}, {108, 182}, {156, 134}, {211, 79}};
    for (const auto& c : table) {
        ClearColumn699();
        rig.core->PlotPixel(c.iValue, kRed);
        for (int y = 0; y < 200; ++y)
            ASSERT_EQ(PixelAt(Pic(), 699, y), y == c.iRow ? kRed : kWhite) << c.iValue << " row " << y;
        EXPECT_TRUE(boColumnIs(Pic(), 698, kWhite, kBelowCaptions));
    }
}

TEST_F(HarvestGraph, PlotPointsDrawsInOrderSoLaterPointsWin)
{
    SetChannelColours();
    THarvest& p = *rig.core;
    p.Channels().bParamIndexLast = 4;
    p.Channels().boSuppressParamsData = {true, false, false, false, false};
    // The values are made to collide: channels 1 and 2 both at 40, channel 3 at 108 where a set
    // bit is drawn, and channel 4 at 156 where the first reference is drawn. Only the drawing
    // order decides which colour stays.
    p.Channels().iDatumForPlotPoint = {70, 40, 40, 108, 156};
    p.Channels().boCrudeDigitalBitIs1 = true;
    ClearColumn699();
    p.PlotPoints(0);

    const QImage& pic = Pic();
    EXPECT_EQ(PixelAt(pic, 699, iPlotRow(40, 200)), clP()[2]);  // channel 2 over channel 1
    EXPECT_EQ(PixelAt(pic, 699, iPlotRow(108, 200)), clP()[4]); // the bit over channel 3
    EXPECT_EQ(PixelAt(pic, 699, iPlotRow(156, 200)), clP()[4]); // channel 4 over the reference
    EXPECT_EQ(PixelAt(pic, 699, iPlotRow(211, 200)), clA()[1]);
    EXPECT_EQ(PixelAt(pic, 699, iPlotRow(70, 200)), kWhite); // channel 0 suppressed
    int nSet = 0;
    for (int y = 0; y < 200; ++y)
        nSet += PixelAt(pic, 699, y) != kWhite ? 1 : 0;
    // Four rows are left: 40, 108 and 156, each shared by two points, and the second reference at
    // 211. A fifth would mean that channel 0, or a channel past bParamIndexLast, was drawn after
    // all.
    EXPECT_EQ(nSet, 4);
}

TEST_F(HarvestGraph, PlotPointsFollowsTheLastChannelAndTheSuppression)
{
    // The bit goes with the suppression of channel 4 and not with the last channel: in the first
    // case channel 4 is past the last one and the bit is still drawn, in the second channel 4 is
    // suppressed and the bit goes too.
    struct {
        std::uint8_t bParamIndexLast;
        bool boSuppress4;
        bool boBit;
        std::vector<int> lsChannelsDrawn; // besides the two references
        bool boBitDrawn;
    } const table[] = {
        {2, false, false, {0, 1, 2}, true},
        {4, true, true, {0, 1, 2, 3}, false},
        {4, false, true, {0, 1, 2, 3, 4}, true},
    };
    SetChannelColours();
    THarvest& p = *rig.core;
    // Steps of 10 put the channels on rows of their own, 90 down to 20, clear of the bit at 100 or
    // 108 and the references at 156 and 211, so no point can hide another.
    p.Channels().iDatumForPlotPoint = {0, 10, 20, 30, 40, 50, 60, 70};
    for (const auto& c : table) {
        p.Channels().bParamIndexLast = c.bParamIndexLast;
        p.Channels().boSuppressParamsData = {};
        p.Channels().boSuppressParamsData[4] = c.boSuppress4;
        p.Channels().boCrudeDigitalBitIs1 = c.boBit;
        ClearColumn699();
        p.PlotPoints(0);
        for (int ch = 0; ch < kChannels; ++ch) {
            const bool boDrawn =
                std::find(c.lsChannelsDrawn.begin(), c.lsChannelsDrawn.end(), ch) != c.lsChannelsDrawn.end();
            EXPECT_EQ(PixelAt(Pic(), 699, iPlotRow(10 * ch, 200)), boDrawn ? clP()[std::size_t(ch)] : kWhite)
                << "last " << int(c.bParamIndexLast) << " channel " << ch;
        }
        EXPECT_EQ(PixelAt(Pic(), 699, iPlotRow(c.boBit ? 108 : 100, 200)), c.boBitDrawn ? clP()[4] : kWhite);
        EXPECT_EQ(PixelAt(Pic(), 699, iPlotRow(156, 200)), clA()[0]);
        EXPECT_EQ(PixelAt(Pic(), 699, iPlotRow(211, 200)), clA()[1]);
    }
}

// The region of the picture that the view is told to repaint: a plot the newest column,
// where its points are; a scroll the whole picture, which has moved.
TEST_F(HarvestGraph, APlotChangesTheNewestColumnAndAScrollTheWhole)
{
    std::vector<QRect> lsChanged;
    // Declared after lsChanged and so destroyed before it, which ends the connection while the
    // list still exists; rig.core lives on past the test body and could otherwise signal into a
    // dead list.
    QObject context;
    QObject::connect(rig.core, &THarvest::GraphChanged, &context,
                     [&](const QRect& r) { lsChanged.push_back(r); });
    THarvest& p = *rig.core;
    p.Channels().iDatumForPlotPoint = {150, 160, 170, 180, 0, 0, 0, 0};
    p.PlotPoints(0);
    EXPECT_EQ(lsChanged, std::vector<QRect>{QRect(699, 0, 1, 200)});

    lsChanged.clear();
    rig.core->SetCanWriteToImageFile(false);
    p.ScrollGraphPrepNewLines();
    ASSERT_FALSE(lsChanged.empty());
    EXPECT_EQ(lsChanged.back(), QRect(0, 0, 700, 200));
}

TEST_F(HarvestGraph, AScrollWithSavingOffAddsFourLinesAndStillShifts)
{
    rig.core->SetCanWriteToImageFile(false);
    THarvest& p = *rig.core;
    // With the bars marked as drawn beforehand, the new column must come out white whatever time
    // the rig's clock shows.
    DrawTheBarsDue(p.Calendar());
    p.PlotPixel(0, kRed);
    const int n = int(lines.lsDevel.size());

    p.ScrollGraphPrepNewLines();

    const QStringList lsExpected =
        QLines(DevelItemHeaderLines()) + QStringList{u"Not saving graph to image file at present."_s,
                                                     u"Try changing spec of where to save it."_s};
    EXPECT_EQ(lines.DevelFrom(n), lsExpected);
    EXPECT_EQ(PixelAt(Pic(), 698, iPlotRow(0, 200)), kRed);
    EXPECT_TRUE(boColumnIs(Pic(), 699, kWhite));
    THarvestRig::Settle();
    EXPECT_TRUE(rig.dialogs->lsMessages.isEmpty());
}

TEST_F(HarvestGraph, SevenHundredScrollsClearTheFirstColumn)
{
    rig.core->SetCanWriteToImageFile(false);
    Pic().fill(ColorToQRgb(kRed));
    // What stood in column 699 needs 699 shifts to reach column 0, so the last red column is there
    // now and the next scroll pushes it out.
    rig.RunCycles(699);
    EXPECT_TRUE(boColumnIs(Pic(), 0, kRed, kBelowCaptions));
    rig.RunCycles(1);
    // The caption rows may hold text, so over the full height the column is only required not to
    // be red; plain white is asked for below the captions.
    for (int y = 0; y < 200; ++y)
        ASSERT_NE(PixelAt(Pic(), 0, y), kRed) << y;
    EXPECT_TRUE(boColumnIs(Pic(), 0, kWhite, kBelowCaptions));
}

// Runs one cycle at the given local time; returns the colour of the new column.
TColor NewColumnAfterCycleAt(THarvestRig& rig, const QDateTime& dt)
{
    rig.clock.dtNow = dt;
    rig.RunCycles(1);
    EXPECT_EQ(rig.core->Calendar().dtNowish(), dt);
    const QImage& pic = rig.core->GraphPicture();
    // Row 199 is taken as the sample, and the check below it requires the whole column to match,
    // so a bar that does not span the full height fails here.
    const TColor cl = PixelAt(pic, 699, 199);
    EXPECT_TRUE(boColumnIs(pic, 699, cl));
    return cl;
}

TEST_F(HarvestGraph, StartTimeDecidesWhichBarsAreStillDue)
{
    // A start shortly after a bar's hour leaves that bar due: 12:03 still owes the six-hour bar,
    // 00:02 owes both, and by 12:05 the time for it has passed and it counts as drawn.
    struct {
        QTime t;
        bool boHHDone, boMidnightDone;
    } const table[] = {{QTime(12, 3), false, true}, {QTime(0, 2), false, false}, {QTime(12, 5), true, true}};
    THarvest& p = *rig.core;
    for (const auto& c : table) {
        rig.clock.dtNow = QDateTime(QDate(2019, 3, 5), c.t);
        p.InitBoDoSincesEtc();
        EXPECT_EQ(p.Calendar().boHHBarDoneThisHH(), c.boHHDone) << c.t.toString().toStdString();
        EXPECT_EQ(p.Calendar().boMidnightBarDoneToday(), c.boMidnightDone) << c.t.toString().toStdString();
        EXPECT_EQ(p.Calendar().bCurrHH(), c.t.hour());
        EXPECT_EQ(p.Calendar().bCurrDay(), 5);
    }
}

TEST_F(HarvestGraph, SixHourBarAtTheFirstScrollOfHourSixOnly)
{
    rig.core->SetCanWriteToImageFile(false);
    const QDate d(2019, 3, 5);
    rig.clock.dtNow = QDateTime(d, QTime(5, 30));
    rig.core->InitBoDoSincesEtc();
    EXPECT_EQ(NewColumnAfterCycleAt(rig, QDateTime(d, QTime(5, 59, 56))), kWhite);
    EXPECT_EQ(NewColumnAfterCycleAt(rig, QDateTime(d, QTime(6, 0, 2))), kGrey);
    EXPECT_EQ(NewColumnAfterCycleAt(rig, QDateTime(d, QTime(6, 0, 8))), kWhite);
    EXPECT_EQ(NewColumnAfterCycleAt(rig, QDateTime(d, QTime(7, 0, 2))), kWhite);
    EXPECT_FALSE(rig.core->Calendar().boHHBarDoneThisHH()); // lowered in hour 7, and no bar is due there
    // The bar drawn at 6:00:02 has been moved by the two later cycles, from column 699 to 697.
    EXPECT_EQ(PixelAt(Pic(), 697, 199), kGrey);
}

TEST_F(HarvestGraph, MidnightBarOverTheSixHourBarAcrossTheEndOfAMonth)
{
    rig.core->SetCanWriteToImageFile(false);
    THarvest& p = *rig.core;
    rig.clock.dtNow = QDateTime(QDate(2019, 1, 31), QTime(23, 59, 50));
    p.InitBoDoSincesEtc();
    EXPECT_EQ(NewColumnAfterCycleAt(rig, QDateTime(QDate(2019, 1, 31), QTime(23, 59, 58))), kWhite);
    rig.clock.dtNow = QDateTime(QDate(2019, 2, 1), QTime(0, 0, 4));
    // Update and scroll are called by hand here, because a full cycle would lower the flags and
    // raise them again before they could be looked at. The day number falls from 31 to 1, so the
    // new day has to be noticed by a change and not by a larger number.
    p.UpdateBoDoSincesEtc();
    EXPECT_FALSE(p.Calendar().boHHBarDoneThisHH());
    EXPECT_FALSE(p.Calendar().boMidnightBarDoneToday());
    p.ScrollGraphPrepNewLines();
    // Both bars fall due in this one scroll and magenta covers the grey, yet both flags go up;
    // otherwise the next cycle would draw a late grey bar.
    EXPECT_TRUE(boColumnIs(Pic(), 699, kMagenta));
    EXPECT_TRUE(p.Calendar().boHHBarDoneThisHH());
    EXPECT_TRUE(p.Calendar().boMidnightBarDoneToday());
    EXPECT_EQ(NewColumnAfterCycleAt(rig, QDateTime(QDate(2019, 2, 1), QTime(0, 0, 10))), kWhite);
}

TEST_F(HarvestGraph, CaptionLinesShowTheClockAndTheNote)
{
    rig.clock.dtNow = QDateTime(QDate(2019, 3, 5), QTime(14, 7, 9));
    ChangeSettings(*rig.core, [](THarvestSettings& s) { s.file.sWhatSourceIs = u"Greenhouse"_s; });
    THarvest& p = *rig.core;
    EXPECT_TRUE(
        p.sMsgForGraph().startsWith(u"GX512 Fork-of-31-Jan-19. Vers of fork:05 Mar 19.. Data at: "_s));
    EXPECT_TRUE(p.sMsgForGraph().contains(u"07:09"_s));
    EXPECT_TRUE(p.sMsgForGraph().endsWith(u" (Time where GX512 is running)"_s));
    // With an empty address the three separating spaces are dropped as well, and the note stands
    // alone. Once an address is set, the next call shows it without a scroll in between.
    EXPECT_EQ(p.sMsgForGraph2(), u"Greenhouse"_s); // no information address is set
    ChangeSettings(*rig.core, [](THarvestSettings& s) { s.file.sInfoURL = u"https://gx.example.net/"_s; });
    EXPECT_EQ(p.sMsgForGraph2(), u"https://gx.example.net/   Greenhouse"_s);
}

} // namespace
