// One scroll of the graph with its JPEG save (captions, shift, encode, atomic write), and
// the encode alone, each against the same work done bare: a memmove shift, libjpeg's 4:4:4
// encode straight from the 32-bit pixels and a write to a temporary file renamed into place.

#include "BareFloors.h"
#include "Interleave.h"
#include "graph/JpegExport.h"
#include "tests/common/GX512Rig.h"
#include "tests/core/HarvestLines.h"

#include <benchmark/benchmark.h>

namespace {

// Points in every column, so that both encoders work on a realistic picture.
std::array<std::int32_t, 8> aiPointsOfColumn(int i)
{
    return {0, 150 + i % 40, 180 + i % 25, 230 - i % 60, 0, 0, 0, 0};
}

struct TGraphBench {
    THarvestRig rig;
    THarvestLines lines{*rig.core};
    TBareChart chart;
    TGraphBench()
    {
        THarvest& h = *rig.core;
        rig.Activate();
        THarvestSettings s = h.Settings();
        s.file.clPColor = {0, RGBToColor(0, 0xC0, 0), RGBToColor(0xCC, 0xCC, 0), RGBToColor(0, 0, 0xFF),
                           RGBToColor(0, 0xFF, 0)};
        s.file.clAColor = {0, RGBToColor(0xFF, 0, 0)};
        h.SetSettings(s);
        h.SetCanWriteToImageFile(false);
        for (int i = 0; i < 700; ++i) {
            h.Channels().iDatumForPlotPoint = aiPointsOfColumn(i);
            h.PlotPoints(0);
            h.ScrollGraphPrepNewLines();
        }
        // The bare chart starts as the same picture.
        const QImage& pic = h.GraphPicture();
        for (int y = 0; y < TBareChart::kiHeight; ++y)
            std::memcpy(chart.vPixels.data() + std::size_t(y) * TBareChart::kiWidth, pic.constScanLine(y),
                        TBareChart::kiWidth * 4);
        h.BuildsSaveToStaticPathAndExtn(rig.dir.File(QStringLiteral("graph")), QStringLiteral(".jpg"));
        h.SetCanWriteToImageFile(true);
        DrawTheBarsDue(h.Calendar());
    }
};

void BM_ScrollWithJpegSaveVsBare(benchmark::State& state)
{
    TGraphBench b;
    const auto nDevelLines = b.lines.lsDevel.size();
    const std::string sBarePath = b.rig.dir.File(QStringLiteral("bare.jpg")).toStdString();
    for (auto _ : state)
        ReportRatio(state, udrInterleave(
                               nRounds(21), 10, [&] { b.rig.core->ScrollGraphPrepNewLines(); },
                               [&] {
                                   if (!boBareScroll(b.chart, sBarePath))
                                       state.SkipWithError("bare save failed");
                               }));
    if (b.lines.lsDevel.size() != nDevelLines)
        state.SkipWithError("a save failed");
}
BENCHMARK(BM_ScrollWithJpegSaveVsBare)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_JpegEncodeVsBare(benchmark::State& state)
{
    TGraphBench b;
    const QImage& pic = b.rig.core->GraphPicture();
    for (auto _ : state)
        ReportRatio(state, udrInterleave(
                               nRounds(21), 10,
                               [&] {
                                   const TJpegResult r = EncodeImageAsJpeg(pic);
                                   benchmark::DoNotOptimize(r.bytes.data());
                               },
                               [&] {
                                   const auto bytes = BareEncode(pic.constBits(), pic.width(), pic.height(),
                                                                 int(pic.bytesPerLine()));
                                   benchmark::DoNotOptimize(bytes.data());
                               }));
}
BENCHMARK(BM_JpegEncodeVsBare)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
