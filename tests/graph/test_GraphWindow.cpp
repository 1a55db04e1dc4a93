#include "files/DevelMsgs.h"
#include "graph/GraphBitmap.h"
#include "graph/TGX512_graph_f1.h"
#include "graph/TImage.h"
#include "tests/common/GX512Rig.h"
#include "tests/common/Pixels.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QRegion>

#include <gtest/gtest.h>

#include <utility>

namespace {

constexpr int kBelowCaptions = 60; // rows from here down carry no caption text

// The column x from row y0 down is all of one colour.
bool boColumnIs(const QImage& img, int x, TColor cl, int y0 = 0)
{
    for (int y = y0; y < img.height(); ++y)
        if (PixelAt(img, x, y) != cl)
            return false;
    return true;
}

class GraphWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig.Activate();
        rig.f1->cbOperationSpeed->setChecked(true); // debug mode: a scroll every cycle
    }
    QImage& Pic() { return rig.f1->GraphPicture(); }
    TGX512_graph_f1* Graph() { return rig.windows->GX512_graph_f1.get(); }
    void ClearColumn699() { DrawColumn(Pic(), 699, kWhite); }

    TGX512Rig rig;
};

TEST_F(GraphWindow, SetUpShowsOneWhite700By200PictureWithCaptions)
{
    const QImage& pic = Pic();
    EXPECT_EQ(pic.size(), QSize(700, 200));
    EXPECT_EQ(pic.depth(), 32);
    EXPECT_EQ(Graph()->imGraph->size(), QSize(700, 200));
    EXPECT_EQ(Graph()->imGraph->pos(), QPoint(8, 16));
    EXPECT_EQ(rig.f1->BitmapGraph.size(), QSize(700, 200));
    EXPECT_TRUE(boColumnIs(rig.f1->BitmapGraph, 0, kWhite));
    for (int x = 0; x < 700; ++x)
        ASSERT_TRUE(boColumnIs(pic, x, kWhite, kBelowCaptions)) << x;
    int nDark = 0;
    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 300; ++x)
            nDark += qRed(pic.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(nDark, 100); // the two caption lines
}

TEST_F(GraphWindow, PlotPixelSetsOneRowOfTheNewestColumn)
{
    struct {
        std::int32_t iValue;
        int iRow;
    } const table[] = {{90, 0},   {91, 199},  {290, 0},   {291, 199}, {-109, 199},
                       {-110, 0}, {100, 190}, {108, 182}, {156, 134}, {211, 79}};
    for (const auto& c : table) {
        ClearColumn699();
        rig.f1->PlotPixel(c.iValue, kRed);
        for (int y = 0; y < 200; ++y)
            ASSERT_EQ(PixelAt(Pic(), 699, y), y == c.iRow ? kRed : kWhite) << c.iValue << " row " << y;
        EXPECT_TRUE(boColumnIs(Pic(), 698, kWhite, kBelowCaptions));
    }
}

// The channel table in a known state: every channel in its own colour.
void SetChannelColours(TGX512f1& f1)
{
    f1.clAColor = {RGBToColor(1, 0, 0), RGBToColor(2, 0, 0)};
    for (int i = 0; i < kChannels; ++i)
        f1.clPColor[i] = RGBToColor(0, std::uint8_t(10 + i), 0);
}

TEST_F(GraphWindow, PlotPointsDrawsInOrderSoLaterPointsWin)
{
    TGX512f1& f1 = *rig.f1;
    SetChannelColours(f1);
    f1.bParamIndexLast[0] = 4;
    f1.boSuppressParamsData[0] = {true, false, false, false, false};
    f1.iDatumForPlotPoint = {70, 40, 40, 108, 156};
    f1.boCrudeDigitalBitIs1 = true;
    ClearColumn699();
    f1.PlotPoints(0);

    const QImage& pic = Pic();
    EXPECT_EQ(PixelAt(pic, 699, iPlotRow(40, 200)), f1.clPColor[2]);  // channel 2 over channel 1
    EXPECT_EQ(PixelAt(pic, 699, iPlotRow(108, 200)), f1.clPColor[4]); // the bit over channel 3
    EXPECT_EQ(PixelAt(pic, 699, iPlotRow(156, 200)), f1.clPColor[4]); // channel 4 over the reference
    EXPECT_EQ(PixelAt(pic, 699, iPlotRow(211, 200)), f1.clAColor[1]);
    EXPECT_EQ(PixelAt(pic, 699, iPlotRow(70, 200)), kWhite); // channel 0 suppressed
    int nSet = 0;
    for (int y = 0; y < 200; ++y)
        nSet += PixelAt(pic, 699, y) != kWhite ? 1 : 0;
    EXPECT_EQ(nSet, 4);
}

// The region of the picture that the graph window repaints after each event.
class TRepaints : public QObject {
public:
    explicit TRepaints(QWidget* w) { w->installEventFilter(this); }
    QRegion Take()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return std::exchange(rg, QRegion());
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            rg += static_cast<QPaintEvent*>(e)->region();
        return false;
    }

private:
    QRegion rg;
};

// A plot repaints the newest column, where its points are; a scroll repaints the whole
// picture, which has moved.
TEST_F(GraphWindow, APlotRepaintsTheNewestColumnAndAScrollTheWhole)
{
    TImage* im = Graph()->imGraph;
    Graph()->show();
    TRepaints repaints(im);
    repaints.Take();
    rig.f1->iDatumForPlotPoint = {150, 160, 170, 180, 0, 0, 0, 0};
    rig.f1->PlotPoints(0);
    const QRegion rgPlot = repaints.Take();
    EXPECT_TRUE(rgPlot.contains(QRect(699, 0, 1, 200))) << rgPlot.boundingRect().x();
    EXPECT_FALSE(rgPlot.contains(QPoint(0, 100))); // the rest of the picture is as it was

    rig.f1->boCanWriteToImageFile = false;
    rig.f1->ScrollGraphPrepNewLines();
    EXPECT_TRUE(repaints.Take().contains(QRect(0, 0, 700, 200)));
}

TEST_F(GraphWindow, PlotPointsFollowsTheLastChannelAndTheSuppression)
{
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
    TGX512f1& f1 = *rig.f1;
    SetChannelColours(f1);
    f1.iDatumForPlotPoint = {0, 10, 20, 30, 40, 50, 60, 70};
    for (const auto& c : table) {
        f1.bParamIndexLast[0] = c.bParamIndexLast;
        f1.boSuppressParamsData[0] = {};
        f1.boSuppressParamsData[0][4] = c.boSuppress4;
        f1.boCrudeDigitalBitIs1 = c.boBit;
        ClearColumn699();
        f1.PlotPoints(0);
        for (int ch = 0; ch < kChannels; ++ch) {
            const bool boDrawn =
                std::find(c.lsChannelsDrawn.begin(), c.lsChannelsDrawn.end(), ch) != c.lsChannelsDrawn.end();
            EXPECT_EQ(PixelAt(Pic(), 699, iPlotRow(10 * ch, 200)), boDrawn ? f1.clPColor[ch] : kWhite)
                << "last " << int(c.bParamIndexLast) << " channel " << ch;
        }
        EXPECT_EQ(PixelAt(Pic(), 699, iPlotRow(c.boBit ? 108 : 100, 200)),
                  c.boBitDrawn ? f1.clPColor[4] : kWhite);
        EXPECT_EQ(PixelAt(Pic(), 699, iPlotRow(156, 200)), f1.clAColor[0]);
        EXPECT_EQ(PixelAt(Pic(), 699, iPlotRow(211, 200)), f1.clAColor[1]);
    }
}

TEST_F(GraphWindow, AScrollWithSavingOffAddsFourLinesAndStillShifts)
{
    TGX512f1& f1 = *rig.f1;
    f1.boCanWriteToImageFile = false;
    f1.boHHBarDoneThisHH = f1.boMidnightBarDoneToday = true;
    f1.PlotPixel(0, kRed);
    const QStringList lsBefore = rig.DevelLines();

    f1.ScrollGraphPrepNewLines();

    const QStringList lsAfter = rig.DevelLines();
    ASSERT_EQ(lsAfter.size(), lsBefore.size() + 4);
    const QStringList lsExpected =
        QLines(DevelItemHeaderLines()) +
        QStringList{"Not saving graph to image file at present.", "Try changing spec of where to save it."};
    EXPECT_EQ(lsAfter.mid(lsBefore.size()), lsExpected);
    EXPECT_EQ(PixelAt(Pic(), 698, iPlotRow(0, 200)), kRed);
    EXPECT_TRUE(boColumnIs(Pic(), 699, kWhite));
    EXPECT_TRUE(rig.dialogs->lsMessages.isEmpty());
}

TEST_F(GraphWindow, SevenHundredScrollsClearTheFirstColumn)
{
    TGX512f1& f1 = *rig.f1;
    f1.boCanWriteToImageFile = false;
    Pic().fill(ColorToQRgb(kRed));
    rig.RunCycles(699);
    EXPECT_TRUE(boColumnIs(Pic(), 0, kRed, kBelowCaptions));
    rig.RunCycles(1);
    for (int y = 0; y < 200; ++y)
        ASSERT_NE(PixelAt(Pic(), 0, y), kRed) << y;
    EXPECT_TRUE(boColumnIs(Pic(), 0, kWhite, kBelowCaptions));
}

// Runs one cycle at the given local time; returns the colour of the new column.
TColor NewColumnAfterCycleAt(TGX512Rig& rig, const QDateTime& dt)
{
    rig.clock.dtNow = dt;
    rig.RunCycles(1);
    EXPECT_EQ(rig.f1->dtNowish, dt);
    const TColor cl = PixelAt(rig.f1->GraphPicture(), 699, 199);
    EXPECT_TRUE(boColumnIs(rig.f1->GraphPicture(), 699, cl));
    return cl;
}

TEST_F(GraphWindow, StartTimeDecidesWhichBarsAreStillDue)
{
    struct {
        QTime t;
        bool boHHDone, boMidnightDone;
    } const table[] = {{QTime(12, 3), false, true}, {QTime(0, 2), false, false}, {QTime(12, 5), true, true}};
    for (const auto& c : table) {
        rig.clock.dtNow = QDateTime(QDate(2019, 3, 5), c.t);
        rig.f1->InitBoDoSincesEtc();
        EXPECT_EQ(rig.f1->boHHBarDoneThisHH, c.boHHDone) << c.t.toString().toStdString();
        EXPECT_EQ(rig.f1->boMidnightBarDoneToday, c.boMidnightDone) << c.t.toString().toStdString();
        EXPECT_EQ(rig.f1->bCurrHH, c.t.hour());
        EXPECT_EQ(rig.f1->bCurrDay, 5);
    }
}

TEST_F(GraphWindow, SixHourBarAtTheFirstScrollOfHourSixOnly)
{
    rig.f1->boCanWriteToImageFile = false;
    const QDate d(2019, 3, 5);
    rig.clock.dtNow = QDateTime(d, QTime(5, 30));
    rig.f1->InitBoDoSincesEtc();
    EXPECT_EQ(NewColumnAfterCycleAt(rig, QDateTime(d, QTime(5, 59, 56))), kWhite);
    EXPECT_EQ(NewColumnAfterCycleAt(rig, QDateTime(d, QTime(6, 0, 2))), kGrey);
    EXPECT_EQ(NewColumnAfterCycleAt(rig, QDateTime(d, QTime(6, 0, 8))), kWhite);
    EXPECT_EQ(NewColumnAfterCycleAt(rig, QDateTime(d, QTime(7, 0, 2))), kWhite);
    EXPECT_FALSE(rig.f1->boHHBarDoneThisHH); // lowered in hour 7, and no bar is due there
    EXPECT_EQ(PixelAt(Pic(), 697, 199), kGrey);
}

TEST_F(GraphWindow, MidnightBarOverTheSixHourBarAcrossTheEndOfAMonth)
{
    rig.f1->boCanWriteToImageFile = false;
    rig.clock.dtNow = QDateTime(QDate(2019, 1, 31), QTime(23, 59, 50));
    rig.f1->InitBoDoSincesEtc();
    EXPECT_EQ(NewColumnAfterCycleAt(rig, QDateTime(QDate(2019, 1, 31), QTime(23, 59, 58))), kWhite);
    rig.clock.dtNow = QDateTime(QDate(2019, 2, 1), QTime(0, 0, 4));
    rig.f1->UpdateBoDoSincesEtc();
    EXPECT_FALSE(rig.f1->boHHBarDoneThisHH);
    EXPECT_FALSE(rig.f1->boMidnightBarDoneToday);
    rig.f1->ScrollGraphPrepNewLines();
    EXPECT_TRUE(boColumnIs(Pic(), 699, kMagenta));
    EXPECT_TRUE(rig.f1->boHHBarDoneThisHH);
    EXPECT_TRUE(rig.f1->boMidnightBarDoneToday);
    EXPECT_EQ(NewColumnAfterCycleAt(rig, QDateTime(QDate(2019, 2, 1), QTime(0, 0, 10))), kWhite);
}

TEST_F(GraphWindow, LegendLabelsTakeTheirCaptionsAndColours)
{
    TGX512f1& f1 = *rig.f1;
    f1.sGraphCap = {"60 deg F", "Tture on P0", "70 deg F", "Tture on P1"};
    f1.clAColor = {RGBToColor(0, 0, 0), RGBToColor(0xFF, 0, 0)};
    f1.clPColor[1] = RGBToColor(0, 0xC0, 0);
    f1.clPColor[3] = RGBToColor(0, 0, 0xFF);
    rig.Activate(); // every activation refreshes the legend

    struct {
        QLabel* la;
        const char* sCaption;
        QColor cl;
    } const table[] = {{Graph()->laColor0, "60 deg F", QColor(0, 0, 0)},
                       {Graph()->laColor1, "Tture on P0", QColor(0, 0xC0, 0)},
                       {Graph()->laColor2, "70 deg F", QColor(0xFF, 0, 0)},
                       {Graph()->laColor3, "Tture on P1", QColor(0, 0, 0xFF)}};
    for (const auto& c : table) {
        EXPECT_EQ(c.la->text(), c.sCaption);
        EXPECT_EQ(c.la->palette().color(QPalette::WindowText), c.cl) << c.sCaption;
    }
}

TEST(GraphWindowLifecycle, IsWideUntilPlacedAndHeadsItsLegendOnActivation)
{
    TGX512Rig rig;
    TGX512_graph_f1* g = rig.windows->GX512_graph_f1.get();
    EXPECT_EQ(g->width(), 1400);
    EXPECT_EQ(g->laColors->text(), "laColors");
    g->FormActivate();
    EXPECT_EQ(g->laColors->text(), "Parameter color scheme:");
}

TEST_F(GraphWindow, CaptionLinesShowTheClockAndTheNote)
{
    TGX512f1& f1 = *rig.f1;
    rig.clock.dtNow = QDateTime(QDate(2019, 3, 5), QTime(14, 7, 9));
    f1.eFreeTextNoteOnWhatWhereWhyIsAtWatchedURL->setText("Greenhouse");
    EXPECT_TRUE(f1.sMsgForGraph().startsWith("GX512 Fork-of-31-Jan-19. Vers of fork:05 Mar 19.. Data at: "));
    EXPECT_TRUE(f1.sMsgForGraph().contains("07:09"));
    EXPECT_TRUE(f1.sMsgForGraph().endsWith(" (Time where GX512 is running)"));
    EXPECT_EQ(f1.sMsgForGraph2(), "Greenhouse"); // no information address is set
    f1.sInfoURL = "https://gx.example.net/";
    EXPECT_EQ(f1.sMsgForGraph2(), "https://gx.example.net/   Greenhouse");
}

} // namespace
