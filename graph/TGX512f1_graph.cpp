// The graph: plotting, scrolling, captions and legend.

#include "app/TGX512f1.h"
#include "graph/TGX512_graph_f1.h"
#include "graph/TImage.h"

void TGX512f1::SetUpGraph() {}

void TGX512f1::PlotPixel(std::int32_t, TColor) {}

void TGX512f1::PlotPoints(std::uint8_t) {}

void TGX512f1::ScrollGraphPrepNewLines() {}

void TGX512f1::UpdateLegendOnGraph() {}

QString TGX512f1::sMsgForGraph() const
{
    return {};
}

QString TGX512f1::sMsgForGraph2() const
{
    return {};
}

void TGX512f1::UpdateLegendLabels() {}

QImage& TGX512f1::GraphPicture()
{
    return GX512_graph_f1->imGraph->Picture;
}
