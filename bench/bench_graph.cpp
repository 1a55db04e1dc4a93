// One scroll of the graph with its JPEG save, against a bare libjpeg encode of the same
// 700 x 200 bitmap: what the scroll adds on top of the encoder.

#include "graph/JpegExport.h"
#include "tests/common/GX512Rig.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include <benchmark/benchmark.h>

namespace {

// A graph with points in every column, so the encoder works on a realistic picture.
void FillWithPoints(TGX512Rig& rig)
{
    TGX512f1& f1 = *rig.f1;
    f1.boCanWriteToImageFile = false;
    for (int i = 0; i < 700; ++i) {
        f1.iDatumForPlotPoint = {0, 150 + i % 40, 180 + i % 25, 230 - i % 60, 0, 0, 0, 0};
        f1.PlotPoints(0);
        f1.ScrollGraphPrepNewLines();
    }
}

struct TGraphBench {
    TGX512Rig rig;
    TGraphBench()
    {
        rig.Activate();
        rig.f1->clPColor = {0, RGBToColor(0, 0xC0, 0), RGBToColor(0xCC, 0xCC, 0), RGBToColor(0, 0, 0xFF),
                            RGBToColor(0, 0xFF, 0)};
        rig.f1->clAColor = {0, RGBToColor(0xFF, 0, 0)};
        FillWithPoints(rig);
        rig.f1->eSaveToStaticFn->setText(rig.dir.File("graph"));
        rig.f1->boCanWriteToImageFile = true;
        rig.f1->boHHBarDoneThisHH = rig.f1->boMidnightBarDoneToday = true;
    }
};

void BM_ScrollWithJpegSave(benchmark::State& state)
{
    TGraphBench b;
    const auto nDevelLines = b.rig.DevelLines().size();
    for (auto _ : state)
        b.rig.f1->ScrollGraphPrepNewLines();
    if (b.rig.DevelLines().size() != nDevelLines)
        state.SkipWithError("a save failed");
}
BENCHMARK(BM_ScrollWithJpegSave)->Unit(benchmark::kMicrosecond);

void BM_BareJpegEncode(benchmark::State& state)
{
    TGraphBench b;
    const QImage rgb = b.rig.f1->GraphPicture().convertToFormat(QImage::Format_RGB888);
    for (auto _ : state) {
        TJpegResult r =
            EncodeRgbAsJpeg(rgb.constBits(), rgb.width(), rgb.height(), rgb.bytesPerLine(), kJpegQuality);
        benchmark::DoNotOptimize(r.bytes.data());
    }
}
BENCHMARK(BM_BareJpegEncode)->Unit(benchmark::kMicrosecond);

} // namespace
