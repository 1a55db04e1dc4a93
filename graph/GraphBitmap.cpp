/*
 * Draws the strip chart directly into an image's pixels. A cycle's inputs become an ordered list
 * of points, a value finds its row by wrapping, and the chart advances by shifting each row one
 * pixel left and repainting a column. No state is kept between calls.
 */
#include "graph/GraphBitmap.h"

#include "decode/Extract.h"

#include <algorithm>
#include <cstring>

namespace {

bool boUsable(const QImage& img)
{
    // ScrollLeftOneColumn moves 4 bytes per pixel, which is right only at a depth of 32.
    return !img.isNull() && img.depth() == 32;
}

} // namespace

QImage BlankGraph(int iWidth, int iHeight, TColor clOutline)
{
    QImage img(iWidth, iHeight, QImage::Format_RGB32);
    img.fill(Qt::white);
    const QRgb rgb = ColorToQRgb(clOutline);
    for (int x = 0; x < iWidth; ++x) {
        img.setPixel(x, 0, rgb);
        img.setPixel(x, iHeight - 1, rgb);
    }
    for (int y = 0; y < iHeight; ++y) {
        img.setPixel(0, y, rgb);
        img.setPixel(iWidth - 1, y, rgb);
    }
    return img;
}

int iPlotRow(std::int32_t iYValue, int iGraphHeight)
{
    // 64 bits: height - value - 110 overflows 32 bits near the ends of the range.
    const std::int64_t y = std::int64_t(iGraphHeight) - iYValue - 110;
    // The remainder takes the sign of the dividend: at height 300, value 250 gives y = -60, and
    // adding the height makes it row 240.
    const std::int64_t r = y % iGraphHeight;
    return int(r < 0 ? r + iGraphHeight : r);
}

void PlotValue(QImage& img, int x, std::int32_t iYValue, TColor cl)
{
    if (!boUsable(img) || x < 0 || x >= img.width())
        return;
    img.setPixel(x, iPlotRow(iYValue, img.height()), ColorToQRgb(cl));
}

std::vector<TPlotPoint> lsPointsOfCycle(const TPlotInputs& in)
{
    std::vector<TPlotPoint> ls;
    ls.push_back({156, in.clAColor[0]});
    ls.push_back({211, in.clAColor[1]});
    // The arrays hold eight channels, so a larger index must not reach them.
    const int iLast = std::min<int>(in.bParamIndexLast, 7);
    for (int b = 0; b <= iLast; ++b)
        if (!in.boSuppressParamsData[b])
            ls.push_back({in.iDatumForPlotPoint[b], in.clPColor[b]});
    if (!in.boSuppressParamsData[kiDigitalChannel])
        ls.push_back({in.boCrudeDigitalBitIs1 ? 108 : 100, in.clPColor[kiDigitalChannel]});
    return ls;
}

void ScrollLeftOneColumn(QImage& img)
{
    if (!boUsable(img) || img.width() < 2)
        return;
    // Within a row the source and destination overlap; memmove reads the whole source
    // before the result counts.
    const std::size_t nBytes = std::size_t(img.width() - 1) * 4;
    for (int y = 0; y < img.height(); ++y) {
        // scanLine first detaches the image from copies that share its pixels, so they are not
        // shifted too.
        uchar* pRow = img.scanLine(y);
        std::memmove(pRow, pRow + 4, nBytes);
    }
}

void DrawColumn(QImage& img, int x, TColor cl)
{
    if (!boUsable(img) || x < 0 || x >= img.width())
        return;
    const QRgb rgb = ColorToQRgb(cl);
    for (int y = 0; y < img.height(); ++y)
        img.setPixel(x, y, rgb);
}
