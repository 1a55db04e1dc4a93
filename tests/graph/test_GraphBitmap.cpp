/*
 * Checks the graph's drawing steps on pictures in memory: turning a value into a row, listing a
 * cycle's points, scrolling, and painting a column. A scroll leaves the last column as it was, so
 * DrawColumn has to clear it afterwards; the long scroll test runs that pair over the whole width.
 * Results are compared pixel by pixel, for the scrolls against a PatternImage kept unchanged.
 */
#include "graph/GraphBitmap.h"
#include "tests/common/Pixels.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// A picture in which every pixel's colour tells where it started.
QImage PatternImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // Distinct for the sizes used: red repeats after 256 columns, and green then moves up by 64.
    // At x = 300, y = 70 the colour is (44, 70, 70).
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x % 256, x / 256 * 64 + y % 64, y));
    return img;
}

TEST(PlotRow, WrapsEveryValueIntoTheHeight)
{
    // The row is 90 minus the value, modulo 200 and not negative: 91 gives -1, hence 199, and 290
    // gives -200, hence 0. For the smallest 32-bit value that difference no longer fits in 32
    // bits.
    struct {
        std::int32_t iValue;
        int iRow;
    } const table[] = {
        {90, 0},
        {91, 199},
        {290, 0},
        {291, 199},
        {-109, 199},
        {-110, 0},
        {100, 190},
        {108, 182},
        {156, 134},
        {211, 79},
        {0, 90},
        {490, 0},
        {std::numeric_limits<std::int32_t>::max(), 43},
        {std::numeric_limits<std::int32_t>::min(), 138},
    };
    for (const auto& c : table)
        EXPECT_EQ(iPlotRow(c.iValue, 200), c.iRow) << "value " << c.iValue;
}

TEST(PointsOfCycle, ComeInDrawingOrder)
{
    TPlotInputs in;
    in.clAColor = {0xA0, 0xA1};
    in.clPColor = {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7};
    in.iDatumForPlotPoint = {10, 11, 12, 13, 14, 15, 16, 17};
    in.boSuppressParamsData[0] = true;
    in.bParamIndexLast = 4;
    in.boCrudeDigitalBitIs1 = true;

    const std::vector<TPlotPoint> ls = lsPointsOfCycle(in);
    // Channel 0 is suppressed, so channels 1 to 4 follow the first two points; the last point is
    // 108 for a set bit and 100 for a clear one.
    const std::vector<std::pair<std::int32_t, TColor>> expected = {
        {156, 0xA0}, {211, 0xA1}, {11, 0xC1}, {12, 0xC2}, {13, 0xC3}, {14, 0xC4}, {108, 0xC4}};
    ASSERT_EQ(ls.size(), expected.size());
    for (std::size_t i = 0; i < ls.size(); ++i) {
        EXPECT_EQ(ls[i].iValue, expected[i].first) << i;
        EXPECT_EQ(ls[i].cl, expected[i].second) << i;
    }

    in.boCrudeDigitalBitIs1 = false;
    in.bParamIndexLast = 255; // never beyond channel 7
    const std::vector<TPlotPoint> lsAll = lsPointsOfCycle(in);
    ASSERT_EQ(lsAll.size(), 2u + 7u + 1u);
    // Index 8 is the seventh channel point, channel 7: two points come before the channels, and
    // channel 0 is left out.
    EXPECT_EQ(lsAll[8].iValue, 17);
    EXPECT_EQ(lsAll.back().iValue, 100);
}

TEST(ScrollLeftOneColumn, MovesEveryColumnLeftAsIfTheSourceWereReadFirst)
{
    const QImage before = PatternImage(700, 200);
    QImage img = before.copy();
    ScrollLeftOneColumn(img);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 699; ++x)
            ASSERT_EQ(img.pixel(x, y), before.pixel(x + 1, y)) << x << "," << y;
        ASSERT_EQ(img.pixel(699, y), before.pixel(699, y)) << y;
    }
}

TEST(ScrollLeftOneColumn, SevenHundredScrollsWithClearedColumnsLeaveOnlyBackground)
{
    const QImage before = PatternImage(700, 200);
    QImage img = before.copy();
    // After 699 scrolls the column that began at x = 699 is at x = 0; one more pushes it out.
    for (int i = 0; i < 699; ++i) {
        ScrollLeftOneColumn(img);
        DrawColumn(img, 699, kWhite);
    }
    for (int y = 0; y < 200; ++y)
        ASSERT_EQ(img.pixel(0, y), before.pixel(699, y)); // the last old column, now first
    ScrollLeftOneColumn(img);
    DrawColumn(img, 699, kWhite);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 700; ++x)
            ASSERT_EQ(PixelAt(img, x, y), kWhite) << x << "," << y;
}

TEST(DrawColumn, PaintsTheWholeColumnAndNothingElse)
{
    QImage img = BlankGraph(700, 200, kWhite);
    const TColor clGrey = RGBToColor(0x80, 0x80, 0x80);
    DrawColumn(img, 699, clGrey);
    for (int y = 0; y < 200; ++y) {
        EXPECT_EQ(PixelAt(img, 699, y), clGrey);
        EXPECT_EQ(PixelAt(img, 698, y), kWhite);
    }
}

TEST(BlankGraph, IsWhiteAnd32Bit)
{
    const QImage img = BlankGraph(700, 200, kWhite);
    EXPECT_EQ(img.size(), QSize(700, 200));
    EXPECT_EQ(img.format(), QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 700; ++x)
            ASSERT_EQ(PixelAt(img, x, y), kWhite);
}

TEST(GraphBitmap, DrawingOnANullPictureDoesNothing)
{
    QImage img;
    // A null picture has height 0, so there is nothing to wrap a value into.
    PlotValue(img, 699, 5, 0);
    ScrollLeftOneColumn(img);
    DrawColumn(img, 699, 0);
    EXPECT_TRUE(img.isNull());
}

} // namespace
