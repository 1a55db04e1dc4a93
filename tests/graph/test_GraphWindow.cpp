// The graph window as the user sees it: the harvest's picture, painted by reference and
// repainted where it changed, the colour legend, and the boxes that feed the captions.

#include "app/TGX512_graph_f1.h"
#include "app/TImage.h"
#include "files/DevelMsgs.h"
#include "tests/common/GX512Rig.h"
#include "tests/common/Pixels.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QRegion>

#include <gtest/gtest.h>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

class GraphWindow : public ::testing::Test {
protected:
    void SetUp() override { rig.Activate(); }
    TGX512_graph_f1* Graph() { return rig.windows->GX512_graph_f1.get(); }

    TGX512Rig rig;
};

TEST_F(GraphWindow, PaintsTheHarvestsOwnPictureAt700By200)
{
    TImage* im = Graph()->imGraph;
    EXPECT_EQ(im->Picture(), &rig.core->GraphPicture()); // no copy of the picture
    EXPECT_EQ(im->size(), QSize(700, 200));
    EXPECT_EQ(im->pos(), QPoint(8, 16));

    // What the harvest draws is what the window paints.
    Graph()->show();
    rig.core->Picture().fill(ColorToQRgb(kRed));
    im->update();
    QCoreApplication::processEvents();
    const QImage shown = im->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(700, 200));
    EXPECT_EQ(PixelAt(shown, 0, 0), kRed);
    EXPECT_EQ(PixelAt(shown, 699, 199), kRed);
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
    THarvest& p = *rig.core;
    p.Channels().iDatumForPlotPoint = {150, 160, 170, 180, 0, 0, 0, 0};
    p.PlotPoints(0);
    const QRegion rgPlot = repaints.Take();
    EXPECT_TRUE(rgPlot.contains(QRect(699, 0, 1, 200))) << rgPlot.boundingRect().x();
    EXPECT_FALSE(rgPlot.contains(QPoint(0, 100))); // the rest of the picture is as it was

    rig.core->SetCanWriteToImageFile(false);
    p.ScrollGraphPrepNewLines();
    EXPECT_TRUE(repaints.Take().contains(QRect(0, 0, 700, 200)));
}

TEST_F(GraphWindow, TheDeveloperMemoSaysWhenAScrollDoesNotSave)
{
    rig.core->SetCanWriteToImageFile(false);
    const QStringList lsBefore = rig.DevelLines();
    rig.core->ScrollGraphPrepNewLines();
    const QStringList lsExpected =
        QLines(DevelItemHeaderLines()) + QStringList{u"Not saving graph to image file at present."_s,
                                                     u"Try changing spec of where to save it."_s};
    EXPECT_EQ(rig.DevelLines().mid(lsBefore.size()), lsExpected);
    EXPECT_EQ(rig.DevelLines().mid(0, lsBefore.size()), lsBefore);
}

TEST_F(GraphWindow, LegendLabelsTakeTheirCaptionsAndColours)
{
    THarvestSettings s = rig.core->Settings();
    s.file.sChannelCaption = {u"60 deg F"_s, u"Tture on P0"_s, u"70 deg F"_s, u"Tture on P1"_s};
    s.file.clAColor = {RGBToColor(0, 0, 0), RGBToColor(0xFF, 0, 0)};
    s.file.clPColor[1] = RGBToColor(0, 0xC0, 0);
    s.file.clPColor[3] = RGBToColor(0, 0, 0xFF);
    rig.core->SetSettings(s);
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
        EXPECT_EQ(c.la->text(), QLatin1String(c.sCaption));
        EXPECT_EQ(c.la->palette().color(QPalette::WindowText), c.cl) << c.sCaption;
    }
}

TEST(GraphWindowLifecycle, IsWideUntilPlacedAndHeadsItsLegendOnActivation)
{
    TGX512Rig rig;
    TGX512_graph_f1* g = rig.windows->GX512_graph_f1.get();
    EXPECT_EQ(g->width(), 1400);
    EXPECT_EQ(g->laColors->text(), u"laColors"_s);
    g->FormActivate();
    EXPECT_EQ(g->laColors->text(), u"Parameter color scheme:"_s);
}

// The note box is the second caption line, as the user types it.
TEST_F(GraphWindow, TheNoteBoxIsTheSecondCaptionLine)
{
    rig.f1->eFreeTextNoteOnWhatWhereWhyIsAtWatchedURL->setText(u"Greenhouse"_s);
    EXPECT_EQ(rig.core->sMsgForGraph2(), u"Greenhouse"_s); // no information address is set
    rig.f1->eFreeTextNoteOnWhatWhereWhyIsAtWatchedURL->setText(u"Shed"_s);
    EXPECT_EQ(rig.core->sMsgForGraph2(), u"Shed"_s);
}

} // namespace
