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

using namespace Qt::StringLiterals;

namespace {

// The developer memo's entry when the write test fails.
QStringList lsWriteTestFailedLines()
{
    return QLines(DevelItemHeaderLines()) + QStringList{u"Problem saving image of graph to a file."_s,
                                                        u"Check specification of name. Remember that"_s,
                                                        u"user running the .exe will need permission"_s,
                                                        u"to write to the specified folder."_s};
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
        s.file.sSaveToStaticFN = u"graph"_s;
        rig.core->SetSettings(s);
        rig.core->BuildsSaveToStaticPathAndExtn(u"graph"_s, u".jpg"_s);
        THarvest& p = *rig.core;
        DrawTheBarsDue(p.Calendar());
    }
    QString sImage() const { return rig.dir.File(u"graph.jpg"_s); }
    bool boWriteTest(const QString& sPathAndName)
    {
        return rig.core->boTestCanWriteToImageFilePossWithoutUpsettingTheFileContents(sPathAndName,
                                                                                      u".jpg"_s);
    }

    TPageServer device; // every page is missing
    THarvestRig rig;
    THarvestLines lines{*rig.core};
};

TEST_F(HarvestExport, TheImageFileIsBuiltFromItsTwoParts)
{
    EXPECT_EQ(rig.core->sImageFile(), u"graph.jpg"_s);
    rig.core->BuildsSaveToStaticPathAndExtn(u"graph"_s, u".jpeg"_s);
    EXPECT_EQ(rig.core->sImageFile(), u"graph.jpeg"_s);
}

TEST_F(HarvestExport, TheWriteTestLeavesAnExistingImageByteForByte)
{
    const std::string sOld = "\xFF\xD8 an older image \r\n\x00\xFF\xD9";
    WriteFileBytes(sImage(), sOld);
    const int n = int(lines.lsDevel.size());
    EXPECT_TRUE(boWriteTest(u"graph"_s));
    EXPECT_EQ(ReadFileBytes(sImage()), sOld);
    EXPECT_FALSE(QFile::exists(rig.dir.File(u"graph.jpgx"_s)));
    EXPECT_TRUE(lines.DevelFrom(n).isEmpty());
}

// The write test makes a file of its own name, made anew: a user's file, or a link, that
// bears the image's name with an "x" (the name an older test used) is never touched.
TEST_F(HarvestExport, TheWriteTestLeavesAFileAndALinkOfAnyNameAlone)
{
    const std::string sMine(100000, 'p');
    WriteFileBytes(rig.dir.File(u"graph.jpgx"_s), sMine);
    WriteFileBytes(rig.dir.File(u"precious.txt"_s), "PRECIOUS");
    ASSERT_TRUE(QFile::link(rig.dir.File(u"precious.txt"_s), rig.dir.File(u"other.jpgx"_s)));
    EXPECT_TRUE(boWriteTest(u"graph"_s));
    EXPECT_TRUE(boWriteTest(u"other"_s));
    EXPECT_EQ(ReadFileBytes(rig.dir.File(u"graph.jpgx"_s)), sMine);
    EXPECT_EQ(ReadFileBytes(rig.dir.File(u"precious.txt"_s)), "PRECIOUS");
    EXPECT_TRUE(QFileInfo(rig.dir.File(u"other.jpgx"_s)).isSymLink());
    EXPECT_FALSE(QFile::exists(sImage()));
    // Nothing of the test's own is left behind.
    EXPECT_EQ(QDir(rig.dir.Path()).entryList({u"GX512-write-test-*"_s}, QDir::Files | QDir::Hidden),
              QStringList{});
}

TEST_F(HarvestExport, TheWriteTestFailsWhereNoFileCanBeMade)
{
    const int n = int(lines.lsDevel.size());
    EXPECT_FALSE(boWriteTest(rig.dir.File(u"no-such-folder/graph"_s)));
    const QStringList lsExpected = lsWriteTestFailedLines();
    EXPECT_EQ(lines.DevelFrom(n), lsExpected);
}

// A folder where a file can be made but not removed (append-only) cannot take the image,
// which is saved as a new file renamed over the old one.
TEST_F(HarvestExport, AFolderThatKeepsEveryFileFailsTheWriteTest)
{
    ASSERT_TRUE(QDir(rig.dir.Path()).mkdir(u"locked"_s));
    bool boPassed = true;
    const int n = int(lines.lsDevel.size());
    {
        const TAppendOnly locked(rig.dir.File(u"locked"_s));
        GX_SKIP_IF_NOT_MADE(locked);
        boPassed = boWriteTest(rig.dir.File(u"locked/graph"_s));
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
    EXPECT_EQ(QDir(rig.dir.Path()).entryList({u"graph*"_s}, QDir::Files | QDir::Hidden),
              QStringList{u"graph.jpg"_s});
}

TEST_F(HarvestExport, AFailedSaveAtAScrollIsReportedAndTheNextScrollTriesAgain)
{
    const QString sPath = rig.dir.File(u"later/graph.jpg"_s);
    rig.core->BuildsSaveToStaticPathAndExtn(rig.dir.File(u"later/graph"_s), u".jpg"_s);
    ASSERT_EQ(rig.core->sImageFile(), sPath);
    rig.core->SetCanWriteToImageFile(true);
    rig.core->PlotPixel(0, kRed);
    const int n = int(lines.lsDevel.size());

    rig.RunCycles(1);

    const QStringList ls = lines.DevelFrom(n);
    ASSERT_EQ(ls.size(), 5) << ls.join(u'\n').toStdString();
    EXPECT_EQ(ls.mid(0, 2), QLines(DevelItemHeaderLines()));
    EXPECT_EQ(ls[2], u"Could not save graph to image file "_s + sPath);
    EXPECT_TRUE(ls[3].startsWith(u"Reason: "_s)) << ls[3].toStdString();
    EXPECT_GT(ls[3].size(), 10);
    EXPECT_EQ(ls[4], u"The graph goes on; the next scroll tries again."_s);
    EXPECT_TRUE(rig.dialogs->lsMessages.isEmpty());
    EXPECT_EQ(rig.core->GraphPicture().pixel(698, 90), ColorToQRgb(kRed)); // shifted all the same
    EXPECT_EQ(rig.core->liCycles(), 1);                                    // and the cycle finished

    ASSERT_TRUE(QDir(rig.dir.Path()).mkdir(u"later"_s));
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
    rig.core->BuildsSaveToStaticPathAndExtn(disk.File(u"graph"_s), u".jpg"_s);
    ASSERT_EQ(rig.core->sImageFile(), disk.File(u"graph.jpg"_s));
    p.ScrollGraphPrepNewLines();
    const std::string sPublished = ReadFileBytes(disk.File(u"graph.jpg"_s));
    ASSERT_EQ(sDiffersFromPublishedGraph(ReadJpeg(sPublished)), "");
    const int n = int(lines.lsDevel.size());

    disk.Fill();
    p.PlotPixel(0, kRed);
    p.ScrollGraphPrepNewLines();

    EXPECT_EQ(ReadFileBytes(disk.File(u"graph.jpg"_s)), sPublished);
    const QStringList ls = lines.DevelFrom(n);
    ASSERT_EQ(ls.size(), 5);
    EXPECT_EQ(ls[2], u"Could not save graph to image file "_s + disk.File(u"graph.jpg"_s));
    EXPECT_EQ(ls[3], QString(u"Reason: "_s) + QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{u"filler"_s, u"graph.jpg"_s}));
}

} // namespace
