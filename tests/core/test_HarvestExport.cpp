// The strip chart saved as a JPEG file at each scroll, and the test that the image file
// can be written, run by the harvest without any window.

#include "files/DevelMsgs.h"
#include "graph/GraphBitmap.h"
#include "tests/common/FileFaults.h"
#include "tests/common/HarvestRig.h"
#include "tests/common/LoopbackServers.h"
#include "tests/common/Pixels.h"
#include "tests/core/HarvestLines.h"
#include "tests/graph/JpegReadBack.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The developer memo's entry when the write test fails.
QStringList lsWriteTestFailedLines()
{
    return QLines(DevelItemHeaderLines()) + QStringList{"Problem saving image of graph to a file.",
                                                        "Check specification of name. Remember that",
                                                        "user running the .exe will need permission",
                                                        "to write to the specified folder."};
}

// The mean difference, per colour component, between a JPEG read back and a picture.
double rMeanDifference(const TJpegReadBack& j, const QImage& img)
{
    double r = 0;
    for (int y = 0; y < j.iHeight; ++y)
        for (int x = 0; x < j.iWidth; ++x) {
            const auto px = j.Pixel(x, y);
            const QRgb q = img.pixel(x, y);
            r += std::abs(px[0] - qRed(q)) + std::abs(px[1] - qGreen(q)) + std::abs(px[2] - qBlue(q));
        }
    return r / (3.0 * j.iWidth * j.iHeight);
}

class HarvestExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig.Activate();
        THarvestSettings s = rig.core->Settings();
        s.boDebugMode = true;
        s.file.sIPAddr = QString::fromStdString(device.HostAndPort()); // it gives no reading
        s.file.sSaveToStaticFN = "graph";
        rig.core->SetSettings(s);
        rig.core->BuildsSaveToStaticPathAndExtn("graph", ".jpg");
        THarvest& p = *rig.core;
        DrawTheBarsDue(p.Calendar());
    }
    QString sImage() const { return rig.dir.File("graph.jpg"); }
    bool boWriteTest(const QString& sPathAndName)
    {
        return rig.core->boTestCanWriteToImageFilePossWithoutUpsettingTheFileContents(sPathAndName, ".jpg");
    }

    TPageServer device; // every page is missing
    THarvestRig rig;
    THarvestLines lines{*rig.core};
};

TEST_F(HarvestExport, TheImageFileIsBuiltFromItsTwoParts)
{
    EXPECT_EQ(rig.core->sImageFile(), "graph.jpg");
    rig.core->BuildsSaveToStaticPathAndExtn("graph", ".jpeg");
    EXPECT_EQ(rig.core->sImageFile(), "graph.jpeg");
}

TEST_F(HarvestExport, TheWriteTestLeavesAnExistingImageByteForByte)
{
    const std::string sOld = "\xFF\xD8 an older image \r\n\x00\xFF\xD9";
    WriteFileBytes(sImage(), sOld);
    const int n = int(lines.lsDevel.size());
    EXPECT_TRUE(boWriteTest("graph"));
    EXPECT_EQ(ReadFileBytes(sImage()), sOld);
    EXPECT_FALSE(QFile::exists(rig.dir.File("graph.jpgx")));
    EXPECT_TRUE(lines.DevelFrom(n).isEmpty());
}

// The write test makes a file of its own name, made anew: a user's file, or a link, that
// bears the image's name with an "x" (the name an older test used) is never touched.
TEST_F(HarvestExport, TheWriteTestLeavesAFileAndALinkOfAnyNameAlone)
{
    const std::string sMine(100000, 'p');
    WriteFileBytes(rig.dir.File("graph.jpgx"), sMine);
    WriteFileBytes(rig.dir.File("precious.txt"), "PRECIOUS");
    ASSERT_TRUE(QFile::link(rig.dir.File("precious.txt"), rig.dir.File("other.jpgx")));
    EXPECT_TRUE(boWriteTest("graph"));
    EXPECT_TRUE(boWriteTest("other"));
    EXPECT_EQ(ReadFileBytes(rig.dir.File("graph.jpgx")), sMine);
    EXPECT_EQ(ReadFileBytes(rig.dir.File("precious.txt")), "PRECIOUS");
    EXPECT_TRUE(QFileInfo(rig.dir.File("other.jpgx")).isSymLink());
    EXPECT_FALSE(QFile::exists(sImage()));
    // Nothing of the test's own is left behind.
    EXPECT_EQ(QDir(rig.dir.Path()).entryList({"GX512-write-test-*"}, QDir::Files | QDir::Hidden),
              QStringList{});
}

TEST_F(HarvestExport, TheWriteTestFailsWhereNoFileCanBeMade)
{
    const int n = int(lines.lsDevel.size());
    EXPECT_FALSE(boWriteTest(rig.dir.File("no-such-folder/graph")));
    const QStringList lsExpected = lsWriteTestFailedLines();
    EXPECT_EQ(lines.DevelFrom(n), lsExpected);
}

// A folder where a file can be made but not removed (append-only) cannot take the image,
// which is saved as a new file renamed over the old one.
TEST_F(HarvestExport, AFolderThatKeepsEveryFileFailsTheWriteTest)
{
    ASSERT_TRUE(QDir(rig.dir.Path()).mkdir("locked"));
    bool boPassed = true;
    const int n = int(lines.lsDevel.size());
    {
        const TAppendOnly locked(rig.dir.File("locked"));
        GX_SKIP_IF_NOT_MADE(locked);
        boPassed = boWriteTest(rig.dir.File("locked/graph"));
    }
    EXPECT_FALSE(boPassed);
    const QStringList lsExpected = lsWriteTestFailedLines();
    EXPECT_EQ(lines.DevelFrom(n), lsExpected);
}

TEST_F(HarvestExport, AScrollSavesTheCaptionedPictureBeforeTheShift)
{
    ASSERT_TRUE(rig.core->boCanWriteToImageFile());
    const int n = int(lines.lsDevel.size());
    THarvest& p = *rig.core;
    p.PlotPixel(0, kRed); // row 90 of column 699
    const QImage before = rig.core->GraphPicture().copy();

    p.ScrollGraphPrepNewLines();

    const TJpegReadBack j = ReadJpeg(ReadFileBytes(sImage()));
    ASSERT_EQ(sDiffersFromPublishedGraph(j), "");
    const auto px = j.Pixel(699, 90);
    EXPECT_GT(px[0] - px[1], 60);
    EXPECT_GT(px[0] - px[2], 60);
    // The picture that was saved, captions and all, is the one before the shift.
    const double rToBefore = rMeanDifference(j, before);
    EXPECT_LT(rToBefore, 2.0);
    EXPECT_LT(rToBefore * 2, rMeanDifference(j, rig.core->GraphPicture())) << rToBefore;

    EXPECT_EQ(rig.core->GraphPicture().pixel(698, 90), ColorToQRgb(kRed));
    EXPECT_TRUE(lines.DevelFrom(n).isEmpty());
    EXPECT_EQ(QDir(rig.dir.Path()).entryList({"graph*"}, QDir::Files | QDir::Hidden),
              QStringList{"graph.jpg"});
}

TEST_F(HarvestExport, AFailedSaveAtAScrollIsReportedAndTheNextScrollTriesAgain)
{
    const QString sPath = rig.dir.File("later/graph.jpg");
    rig.core->BuildsSaveToStaticPathAndExtn(rig.dir.File("later/graph"), ".jpg");
    ASSERT_EQ(rig.core->sImageFile(), sPath);
    rig.core->SetCanWriteToImageFile(true);
    rig.core->PlotPixel(0, kRed);
    const int n = int(lines.lsDevel.size());

    rig.RunCycles(1);

    const QStringList ls = lines.DevelFrom(n);
    ASSERT_EQ(ls.size(), 5) << ls.join('\n').toStdString();
    EXPECT_EQ(ls.mid(0, 2), QLines(DevelItemHeaderLines()));
    EXPECT_EQ(ls[2], "Could not save graph to image file " + sPath);
    EXPECT_TRUE(ls[3].startsWith("Reason: ")) << ls[3].toStdString();
    EXPECT_GT(ls[3].size(), 10);
    EXPECT_EQ(ls[4], "The graph goes on; the next scroll tries again.");
    EXPECT_TRUE(rig.dialogs->lsMessages.isEmpty());
    EXPECT_EQ(rig.core->GraphPicture().pixel(698, 90), ColorToQRgb(kRed)); // shifted all the same
    EXPECT_EQ(rig.core->liCycles(), 1);                                    // and the cycle finished

    ASSERT_TRUE(QDir(rig.dir.Path()).mkdir("later"));
    rig.RunCycles(1);
    EXPECT_EQ(ReadJpeg(ReadFileBytes(sPath)).iWidth, 700);
    EXPECT_EQ(int(lines.lsDevel.size()), n + 5);
}

// A web server keeps serving the last whole image: a scroll on a full disk leaves it as it
// was, and the developer memo gives the reason.
TEST_F(HarvestExport, AFullDiskAtAScrollKeepsThePublishedImage)
{
    TSmallTmpfs disk(256 * 1024);
    GX_SKIP_IF_NOT_MADE(disk);
    THarvest& p = *rig.core;
    rig.core->BuildsSaveToStaticPathAndExtn(disk.File("graph"), ".jpg");
    ASSERT_EQ(rig.core->sImageFile(), disk.File("graph.jpg"));
    p.ScrollGraphPrepNewLines();
    const std::string sPublished = ReadFileBytes(disk.File("graph.jpg"));
    ASSERT_EQ(sDiffersFromPublishedGraph(ReadJpeg(sPublished)), "");
    const int n = int(lines.lsDevel.size());

    disk.Fill();
    p.PlotPixel(0, kRed);
    p.ScrollGraphPrepNewLines();

    EXPECT_EQ(ReadFileBytes(disk.File("graph.jpg")), sPublished);
    const QStringList ls = lines.DevelFrom(n);
    ASSERT_EQ(ls.size(), 5);
    EXPECT_EQ(ls[2], "Could not save graph to image file " + disk.File("graph.jpg"));
    EXPECT_EQ(ls[3], QString("Reason: ") + QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"filler", "graph.jpg"}));
}

} // namespace
