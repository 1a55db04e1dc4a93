/*
 * Encodes pictures in memory and judges the result by decoding it again or by comparing bytes. The
 * decoded checks cover the frame type, tables, sampling and colours; the byte checks show that the
 * input format makes no difference. Failures must come back as an error text with no bytes, and
 * the file test expects the saved bytes to equal the encoder's.
 */
#include "graph/GraphBitmap.h"
#include "graph/JpegExport.h"
#include "tests/common/TestSupport.h"
#include "tests/graph/JpegReadBack.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

std::string AsString(const std::vector<unsigned char>& v)
{
    return std::string(v.begin(), v.end());
}

TEST(JpegExport, IsA700By200BaselineColourJpegOfQuality75WithoutSubsampling)
{
    const TJpegResult r = EncodeImageAsJpeg(BlankGraph(700, 200, RGBToColor(255, 255, 255)));
    ASSERT_TRUE(r.boOk()) << r.sError;
    const TJpegReadBack j = ReadJpeg(AsString(r.bytes));
    EXPECT_EQ(sDiffersFromPublishedGraph(j), "");
    EXPECT_EQ(j.lsSampling.size(), 3u);
    // Shows that the table comparison can tell one quality from another.
    EXPECT_NE(j.quant, ExpectedQuantTables(90));
}

TEST(JpegExport, SingleColouredPixelsKeepTheirColour)
{
    struct {
        QRgb rgb;
        int iChannel; // the component that must stand out
    } const table[] = {{qRgb(255, 0, 0), 0}, {qRgb(0, 160, 0), 1}, {qRgb(0, 0, 255), 2}};
    QImage img(700, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    // The rows 30, 70 and 110 lie in different 8 x 8 blocks, so the colours do not disturb each
    // other. Column 699 is in the last block, which the picture fills only in part (700 = 87 * 8 +
    // 4).
    for (int i = 0; i < 3; ++i)
        img.setPixel(699, 30 + 40 * i, table[i].rgb);
    const TJpegResult r = EncodeImageAsJpeg(img);
    ASSERT_TRUE(r.boOk());
    const TJpegReadBack j = ReadJpeg(AsString(r.bytes));
    ASSERT_EQ(j.sError, "");
    for (int i = 0; i < 3; ++i) {
        const auto px = j.Pixel(699, 30 + 40 * i);
        for (int c = 0; c < 3; ++c) {
            if (c != table[i].iChannel) {
                // JPEG is lossy, so a clear lead of the right component is asked for, not the
                // exact colour. Averaging chroma with the white neighbours would shrink that lead.
                EXPECT_GT(px[table[i].iChannel] - px[c], 60) << "pixel " << i << " component " << c;
            }
        }
    }
}

// The graph's 32-bit words go to libjpeg as they are: the file must be the one that its
// 24-bit pixels give, whatever the format the picture comes in.
TEST(JpegExport, AnyPictureFormatGivesTheBytesOfItsTwentyFourBitPixels)
{
    QImage img = BlankGraph(700, 200, RGBToColor(0, 0, 0));
    for (int x = 1; x < 699; ++x) {
        img.setPixel(x, 20 + x % 150, qRgb(255, 0, 0));
        img.setPixel(x, 40 + x % 90, qRgb(0, 160, 0));
        // The changing green part gives many different colours, so swapped or shifted components
        // would alter the bytes.
        img.setPixel(x, 60 + x % 70, qRgb(0, x % 256, 255));
    }
    const QImage rgb = img.convertToFormat(QImage::Format_RGB888);
    const std::string sExpected = AsString(
        EncodeRgbAsJpeg(rgb.constBits(), rgb.width(), rgb.height(), rgb.bytesPerLine(), kJpegQuality).bytes);
    ASSERT_FALSE(sExpected.empty());
    for (const QImage::Format f : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888}) {
        const TJpegResult r = EncodeImageAsJpeg(img.convertToFormat(f));
        ASSERT_TRUE(r.boOk()) << r.sError;
        EXPECT_EQ(AsString(r.bytes), sExpected) << "format " << int(f);
    }
}

TEST(JpegExport, LibjpegErrorsComeBackAsAResult)
{
    // Holds a full row of 70000 pixels, so the widest case has real memory behind it; that width
    // is beyond libjpeg's limit of 65500.
    const std::vector<unsigned char> rgb(70000 * 3, 0x80);
    struct {
        int iWidth, iHeight;
    } const table[] = {{0, 200}, {700, 0}, {70000, 1}};
    for (const auto& c : table) {
        const TJpegResult r = EncodeRgbAsJpeg(rgb.data(), c.iWidth, c.iHeight, 70000 * 3, 75);
        EXPECT_FALSE(r.boOk()) << c.iWidth << "x" << c.iHeight;
        EXPECT_NE(r.sError.find("JPEG encoder: "), std::string::npos);
        // The prefix alone is 14 characters, so more than 20 means a message comes after it.
        EXPECT_GT(r.sError.size(), 20u) << r.sError; // libjpeg's own message follows
        EXPECT_TRUE(r.bytes.empty());
    }
    EXPECT_FALSE(EncodeImageAsJpeg(QImage()).boOk());
}

TEST(SaveImageAsJpegFile, WritesTheEncodedPicture)
{
    TTempWorkDir dir;
    const QImage img = BlankGraph(700, 200, RGBToColor(255, 255, 255));
    EXPECT_EQ(sSaveImageAsJpegFile(img, dir.File(u"g.jpg"_s)), u""_s);
    EXPECT_EQ(ReadFileBytes(dir.File(u"g.jpg"_s)), AsString(EncodeImageAsJpeg(img).bytes));
    // A picture that cannot be encoded must give an error and create no file.
    EXPECT_FALSE(sSaveImageAsJpegFile(QImage(), dir.File(u"h.jpg"_s)).isEmpty());
    EXPECT_FALSE(QFile::exists(dir.File(u"h.jpg"_s)));
}

} // namespace
