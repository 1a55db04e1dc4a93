#pragma once
// The strip-chart bitmap: plotting into a column, the one-column scroll and the bars.
// The bitmap is a 32-bit QImage (QImage::Format_RGB32); x runs from 0 (oldest) to
// width - 1 (newest), y from 0 (top) to height - 1 (bottom).

#include "graph/Colour.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <vector>

// A blank graph: every pixel white, the outline in clOutline.
QImage BlankGraph(int iWidth, int iHeight, TColor clOutline);

// The row of a plot value: height - value - 110, wrapped into 0 .. height - 1, so any
// 32-bit value lands on some row. Larger values are drawn higher up.
int iPlotRow(std::int32_t iYValue, int iGraphHeight);

// Sets the pixel of value iYValue in column x.
void PlotValue(QImage& img, int x, std::int32_t iYValue, TColor cl);

struct TPlotPoint {
    std::int32_t iValue = 0;
    TColor cl = 0;
};

// What one cycle plots for one device, as the window's channel table holds it.
struct TPlotInputs {
    std::array<TColor, 2> clAColor{};
    std::array<TColor, 8> clPColor{};
    std::array<std::int32_t, 8> iDatumForPlotPoint{};
    std::array<bool, 8> boSuppressParamsData{};
    std::uint8_t bParamIndexLast = 0; // clipped to 7
    bool boCrudeDigitalBitIs1 = false;
};

// The points of one cycle in drawing order, a later point overwriting an earlier one on
// the same row: the reference levels 156 and 211, channels 0 .. bParamIndexLast unless
// suppressed, then the digital bit (108 when set, 100 when clear) unless channel 4 is
// suppressed.
std::vector<TPlotPoint> lsPointsOfCycle(const TPlotInputs& in);

// Moves columns 1 .. width - 1 to 0 .. width - 2; the old column 0 is lost and the last
// column keeps its old pixels.
void ScrollLeftOneColumn(QImage& img);

// Paints the whole column x, rows 0 .. height - 1: the cleared column and the bars.
void DrawColumn(QImage& img, int x, TColor cl);
