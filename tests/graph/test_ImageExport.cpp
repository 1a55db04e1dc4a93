#include "files/DevelMsgs.h"
#include "graph/TImage.h"
#include "tests/common/FileFaults.h"
#include "tests/common/GX512Rig.h"
#include "tests/common/Pixels.h"
#include "tests/graph/JpegReadBack.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class ImageExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig.Activate();
        rig.f1->cbOperationSpeed->setChecked(true);
        rig.f1->boHHBarDoneThisHH = rig.f1->boMidnightBarDoneToday = true;
        rig.f1->eSaveToStaticFn->setText("graph");
    }
    QString sImage() const { return rig.dir.File("graph.jpg"); }
    QStringList NewDevelLines(int iFrom) const { return rig.DevelLines().mid(iFrom); }

    TGX512Rig rig;
};

TEST_F(ImageExport, TheNameBoxRebuildsThePath)
{
    EXPECT_EQ(rig.f1->sSaveToStaticPathAndExtn, "graph.jpg");
    rig.f1->eSaveToStaticExt->setText(".jpeg");
    EXPECT_EQ(rig.f1->sSaveToStaticPathAndExtn, "graph.jpeg");
}

TEST_F(ImageExport, TheWriteTestLeavesAnExistingImageByteForByte)
{
    const std::string sOld = "\xFF\xD8 an older image \r\n\x00\xFF\xD9";
    WriteFileBytes(sImage(), sOld);
    const int n = int(rig.DevelLines().size());
    EXPECT_TRUE(rig.f1->boTestCanWriteToImageFilePossWithoutUpsettingTheFileContents("graph", ".jpg"));
    EXPECT_EQ(ReadFileBytes(sImage()), sOld);
    EXPECT_FALSE(QFile::exists(rig.dir.File("graph.jpgx")));
    EXPECT_TRUE(NewDevelLines(n).isEmpty());
}

TEST_F(ImageExport, TheWriteTestReplacesAndDeletesAFileWithTheProbesName)
{
    WriteFileBytes(rig.dir.File("graph.jpgx"), std::string(100000, 'p'));
    rig.f1->meRawFromDevice->setLines({"line one", "line two"});
    EXPECT_TRUE(rig.f1->boTestCanWriteToImageFilePossWithoutUpsettingTheFileContents("graph", ".jpg"));
    EXPECT_FALSE(QFile::exists(rig.dir.File("graph.jpgx")));
    EXPECT_FALSE(QFile::exists(sImage()));
}

TEST_F(ImageExport, TheWriteTestFailsWhereNoFileCanBeMade)
{
    const int n = int(rig.DevelLines().size());
    EXPECT_FALSE(rig.f1->boTestCanWriteToImageFilePossWithoutUpsettingTheFileContents(
        rig.dir.File("no-such-folder/graph"), ".jpg"));
    const QStringList lsExpected =
        QLines(DevelItemHeaderLines()) +
        QStringList{"Problem saving image of graph to a file.", "Check specification of name. Remember that",
                    "user running the .exe will need permission", "to write to the specified folder."};
    EXPECT_EQ(NewDevelLines(n), lsExpected);
}

TEST_F(ImageExport, AProbeThatCannotBeDeletedIsReportedButWritingCounts)
{
    ASSERT_TRUE(QDir(rig.dir.Path()).mkdir("locked"));
    const QString sProbe = rig.dir.File("locked/graph.jpgx");
    bool boPassed = false;
    const int n = int(rig.DevelLines().size());
    {
        const TAppendOnly locked(rig.dir.File("locked"));
        GX_SKIP_IF_NOT_MADE(locked);
        boPassed = rig.f1->boTestCanWriteToImageFilePossWithoutUpsettingTheFileContents(
            rig.dir.File("locked/graph"), ".jpg");
    }
    EXPECT_TRUE(boPassed);
    EXPECT_TRUE(QFile::exists(sProbe));
    const QStringList lsExpected =
        QLines(DevelItemHeaderLines()) + QStringList{"Attempt to delete " + sProbe + " failed.",
                                                     "Contact program author. Cite error 19305a",
                                                     "... but in the meantime, don't hesitate",
                                                     "to keep trying settings tweaks. It \"should\" work!"};
    EXPECT_EQ(NewDevelLines(n), lsExpected);
}

TEST_F(ImageExport, TheDestinationButtonAsksWithItsCaptionAndPrompt)
{
    rig.dialogs->dqAnswers = {QString("graph2")};
    auto* bu = rig.f1->findChild<QPushButton*>("buChangeImageFileSpec");
    ASSERT_NE(bu, nullptr);
    EXPECT_EQ(bu, rig.f1->buChangeImageFileSpec);
    EXPECT_EQ(bu->text(), "Change Image File Destination");
    bu->click();
    EXPECT_EQ(rig.dialogs->lsInputPrompts,
              (QStringList{
                  "Change where image saved",
                  "Enter where you want the image file with the\rgraph saved. It can be simple (MyFile), "
                  "or complex...\r(C:\\Users\\Me\\MyFile)... or in between.\rDo not put the extension on."}));
    EXPECT_EQ(rig.f1->eSaveToStaticFn->text(), "graph2");
    EXPECT_EQ(rig.f1->sSaveToStaticPathAndExtn, "graph2.jpg");
    EXPECT_TRUE(rig.dialogs->lsMessages.isEmpty());
}

TEST_F(ImageExport, TheDestinationDialogTakesTheseAnswers)
{
    const QString sDots = "Name should not end with '.'  All have been removed for you.";
    const QString sSorry = "Sorry... not satisfactory... but you can try again!";
    struct {
        std::optional<QString> oAnswer;
        bool boCanWriteBefore;
        QString sNameAfter;
        QString sPathAfter;
        bool boCanWriteAfter;
        QStringList lsMessages;
    } const table[] = {
        {QString("graph..."), false, "graph", "graph.jpg", true, {sDots}},
        {QString("."), false, "", ".jpg", true, {sDots}},
        {QString(""), false, "", ".jpg", true, {}},
        // Cancel leaves the destination, and whether it can be written, as they were.
        {std::nullopt, false, "old", "old.jpg", false, {}},
        {std::nullopt, true, "old", "old.jpg", true, {}},
        {QString("no-such-folder/graph"), true, "old", "old.jpg", true, {sSorry}},
        {QString("no-such-folder/graph..."), false, "old", "old.jpg", false, {sDots, sSorry}},
    };
    for (const auto& c : table) {
        const std::string sCase = c.oAnswer.value_or("(cancel)").toStdString();
        rig.f1->eSaveToStaticFn->setText("old");
        rig.f1->buForEventHandlerToSetFilenameClick();
        rig.f1->boCanWriteToImageFile = c.boCanWriteBefore;
        rig.dialogs->lsMessages.clear();
        rig.dialogs->dqAnswers = {c.oAnswer};
        rig.f1->ChangeImageDestSpec();
        EXPECT_EQ(rig.f1->eSaveToStaticFn->text(), c.sNameAfter) << sCase;
        EXPECT_EQ(rig.f1->sSaveToStaticPathAndExtn, c.sPathAfter) << sCase;
        EXPECT_EQ(rig.f1->boCanWriteToImageFile, c.boCanWriteAfter) << sCase;
        EXPECT_EQ(rig.dialogs->lsMessages, c.lsMessages) << sCase;
        EXPECT_TRUE(QDir(rig.dir.Path()).entryList({"*.jpgx"}, QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(ImageExport, AScrollSavesTheCaptionedPictureBeforeTheShift)
{
    TGX512f1& f1 = *rig.f1;
    ASSERT_TRUE(f1.boCanWriteToImageFile);
    const int n = int(rig.DevelLines().size());
    f1.PlotPixel(0, kRed); // row 90 of column 699
    const QImage before = f1.GraphPicture().copy();

    f1.ScrollGraphPrepNewLines();

    const TJpegReadBack j = ReadJpeg(ReadFileBytes(sImage()));
    ASSERT_EQ(sDiffersFromPublishedGraph(j), "");
    const auto px = j.Pixel(699, 90);
    EXPECT_GT(px[0] - px[1], 60);
    EXPECT_GT(px[0] - px[2], 60);

    EXPECT_EQ(f1.imgLocal->Picture, before); // the copy that was saved, captions and all
    EXPECT_EQ(f1.GraphPicture().pixel(698, 90), ColorToQRgb(kRed));
    EXPECT_TRUE(NewDevelLines(n).isEmpty());
    EXPECT_EQ(QDir(rig.dir.Path()).entryList({"graph*"}, QDir::Files | QDir::Hidden),
              QStringList{"graph.jpg"});
}

TEST_F(ImageExport, AFailedSaveAtAScrollIsReportedAndTheNextScrollTriesAgain)
{
    TGX512f1& f1 = *rig.f1;
    const QString sPath = rig.dir.File("later/graph.jpg");
    f1.sSaveToStaticPathAndExtn = sPath;
    f1.boCanWriteToImageFile = true;
    f1.PlotPixel(0, kRed);
    const int n = int(rig.DevelLines().size());

    rig.RunCycles(1);

    const QStringList ls = NewDevelLines(n);
    ASSERT_EQ(ls.size(), 5);
    EXPECT_EQ(ls.mid(0, 2), QLines(DevelItemHeaderLines()));
    EXPECT_EQ(ls[2], "Could not save graph to image file " + sPath);
    EXPECT_TRUE(ls[3].startsWith("Reason: ")) << ls[3].toStdString();
    EXPECT_GT(ls[3].size(), 10);
    EXPECT_EQ(ls[4], "The graph goes on; the next scroll tries again.");
    EXPECT_TRUE(rig.dialogs->lsMessages.isEmpty());
    EXPECT_EQ(f1.GraphPicture().pixel(698, 90), ColorToQRgb(kRed)); // shifted all the same
    EXPECT_EQ(f1.liCycles, 1);                                      // and the cycle finished

    ASSERT_TRUE(QDir(rig.dir.Path()).mkdir("later"));
    rig.RunCycles(1);
    EXPECT_EQ(ReadJpeg(ReadFileBytes(sPath)).iWidth, 700);
    EXPECT_EQ(int(rig.DevelLines().size()), n + 5);
}

// A web server keeps serving the last whole image: a scroll on a full disk leaves it as it
// was, and the developer memo gives the reason.
TEST_F(ImageExport, AFullDiskAtAScrollKeepsThePublishedImage)
{
    TSmallTmpfs disk(256 * 1024);
    GX_SKIP_IF_NOT_MADE(disk);
    TGX512f1& f1 = *rig.f1;
    f1.sSaveToStaticPathAndExtn = disk.File("graph.jpg");
    f1.ScrollGraphPrepNewLines();
    const std::string sPublished = ReadFileBytes(disk.File("graph.jpg"));
    ASSERT_EQ(sDiffersFromPublishedGraph(ReadJpeg(sPublished)), "");
    const int n = int(rig.DevelLines().size());

    disk.Fill();
    f1.PlotPixel(0, kRed);
    f1.ScrollGraphPrepNewLines();

    EXPECT_EQ(ReadFileBytes(disk.File("graph.jpg")), sPublished);
    const QStringList ls = NewDevelLines(n);
    ASSERT_EQ(ls.size(), 5);
    EXPECT_EQ(ls[2], "Could not save graph to image file " + disk.File("graph.jpg"));
    EXPECT_EQ(ls[3], "Reason: No space left on device");
    EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"filler", "graph.jpg"}));
}

TEST_F(ImageExport, SavingOffAtStartThenAPassedChangeSavesAtTheNextScroll)
{
    TGX512f1& f1 = *rig.f1;
    f1.boCanWriteToImageFile = false;
    rig.dialogs->dqAnswers = {QString("moved")};
    f1.ChangeImageDestSpec();
    const int n = int(rig.DevelLines().size());
    rig.RunCycles(1);
    EXPECT_TRUE(QFile::exists(rig.dir.File("moved.jpg")));
    EXPECT_TRUE(NewDevelLines(n).isEmpty());
}

} // namespace
