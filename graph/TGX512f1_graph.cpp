// The graph: plotting, scrolling, captions and legend.

#include "app/TGX512f1.h"
#include "graph/Captions.h"
#include "graph/GraphBitmap.h"
#include "graph/ImageFileName.h"
#include "graph/TGX512_graph_f1.h"
#include "graph/TImage.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include <exception>

namespace {

// The palette is a copy, so the changed one has to be set back; the size is adjusted because the
// new caption may be longer or shorter.
void SetLegendLabel(QLabel* la, const QString& sCaption, TColor cl)
{
    la->setText(sCaption);
    QPalette pal = la->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgb(ColorToQRgb(cl)));
    la->setPalette(pal);
    la->adjustSize();
}

} // namespace

void TGX512f1::SetUpGraph()
{
    BitmapGraph = BlankGraph(iGraphWidth, iGraphHeight, clGraphBG);
    TImage* im = GX512_graph_f1->imGraph;
    im->setFixedSize(iGraphWidth, iGraphHeight);
    // The control gets its own copy, so the captions drawn next do not reach BitmapGraph.
    im->Picture = BitmapGraph.copy();
    UpdateLegendOnGraph();
}

// Plots into the newest column only; older columns change just by scrolling.
void TGX512f1::PlotPixel(std::int32_t iYValue, TColor clColorForPixel)
{
    PlotValue(GraphPicture(), iGraphWidthM1, iYValue, clColorForPixel);
}

void TGX512f1::PlotPoints(std::uint8_t /*bWhichServerL*/)
{
    // One device: every array is read at device index 0.
    TPlotInputs in;
    in.clAColor = clAColor;
    in.clPColor = clPColor;
    in.iDatumForPlotPoint = iDatumForPlotPoint;
    in.boSuppressParamsData = boSuppressParamsData[0];
    in.bParamIndexLast = bParamIndexLast[0];
    in.boCrudeDigitalBitIs1 = boCrudeDigitalBitIs1;
    for (const TPlotPoint& p : lsPointsOfCycle(in))
        PlotPixel(p.iValue, p.cl);
    // Only the newest column changed: repainting the whole graph at every read would cost
    // more than the read.
    GX512_graph_f1->imGraph->update(QRect(iGraphWidthM1, 0, 1, GraphPicture().height()));
}

// The order matters: captions are drawn and the image is saved before the scroll, so the file
// still holds the oldest column and the finished newest one. Only then does the graph move and the
// new column get its background and bars.
void TGX512f1::ScrollGraphPrepNewLines()
{
    UpdateLegendOnGraph();
    if (boCanWriteToImageFile) {
        // A failed save must not stop the graph: the scroll and the cycle go on, and
        // the next scroll tries again.
        try {
            SaveImgToStatic3();
        } catch (const std::exception& e) {
            DoLogItemHeaderInMeTmpMemoForDevelMsgs();
            AddDevelLines(lsImageNotSavedLines(sSaveToStaticPathAndExtn, QString::fromStdString(e.what())));
        }
    } else {
        DoLogItemHeaderInMeTmpMemoForDevelMsgs();
        AddDevelLines(
            {"Not saving graph to image file at present.", "Try changing spec of where to save it."});
    }

    QImage& pic = GraphPicture();
    ScrollLeftOneColumn(pic);
    // The scroll leaves the old pixels in the last column, so without this the previous points
    // would show twice.
    DrawColumn(pic, iGraphWidthM1, clGraphBG);
    // With bCurrHH at 12 the remainder is 0 and a bar is drawn; at 13 there is none. The flag
    // holds back further bars until it is cleared.
    if (!boHHBarDoneThisHH && bCurrHH % 6 == 0) {
        DrawColumn(pic, iGraphWidthM1, clGraphHHB);
        boHHBarDoneThisHH = true;
    }
    // Drawn last, so it replaces the other bar when both fall on the same scroll.
    if (!boMidnightBarDoneToday) {
        DrawColumn(pic, iGraphWidthM1, clGraphMnB);
        boMidnightBarDoneToday = true;
    }
    GX512_graph_f1->imGraph->update();
}

// The captions are pixels of the picture and move with each scroll, so they are drawn again at the
// left edge before each save.
void TGX512f1::UpdateLegendOnGraph()
{
    QImage& pic = GraphPicture();
    DrawCaptionText(pic, 0, 0, sMsgForGraph());
    DrawCaptionText(pic, 0, kCaptionLine2Top, sMsgForGraph2());
    GX512_graph_f1->imGraph->update();
}

QString TGX512f1::sMsgForGraph() const
{
    return sCaptionLine1(Now(), QLocale::system());
}

QString TGX512f1::sMsgForGraph2() const
{
    return sCaptionLine2(sInfoURL, eFreeTextNoteOnWhatWhereWhyIsAtWatchedURL->text());
}

// The colours follow lsPointsOfCycle: captions 0 and 2 belong to the reference levels 156 and 211,
// captions 1 and 3 to channels 1 and 3.
void TGX512f1::UpdateLegendLabels()
{
    SetLegendLabel(GX512_graph_f1->laColor0, sGraphCap[0], clAColor[0]);
    SetLegendLabel(GX512_graph_f1->laColor1, sGraphCap[1], clPColor[1]);
    SetLegendLabel(GX512_graph_f1->laColor2, sGraphCap[2], clAColor[1]);
    SetLegendLabel(GX512_graph_f1->laColor3, sGraphCap[3], clPColor[3]);
}

// Returns a reference, so drawing on it changes the shown bitmap itself.
QImage& TGX512f1::GraphPicture()
{
    return GX512_graph_f1->imGraph->Picture;
}
