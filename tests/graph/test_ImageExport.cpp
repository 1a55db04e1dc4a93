// The image file's destination as the user sets it in the main window: the name boxes,
// the button and its dialog, and the scroll that then saves there.

#include "tests/common/GX512Rig.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Each test starts with the rig active, cbOperationSpeed checked, both bar flags set and "graph"
// typed as the image name, so the expected paths below all build on that name unless a test types
// another.
class ImageExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig.Activate();
        rig.f1->cbOperationSpeed->setChecked(true);
        THarvestProbe p = rig.Probe();
        p.boHHBarDoneThisHH() = p.boMidnightBarDoneToday() = true;
        rig.f1->eSaveToStaticFn->setText("graph");
    }
    // Gives only the memo lines added after the first iFrom. Take the count just before the act
    // under test, or lines from the set-up are counted too.
    QStringList NewDevelLines(int iFrom) const { return rig.DevelLines().mid(iFrom); }

    TGX512Rig rig;
};

TEST_F(ImageExport, TheNameBoxRebuildsThePath)
{
    // SetUp typed only the name, so the .jpg comes from the extension already in force.
    EXPECT_EQ(rig.core->sImageFile(), "graph.jpg");
    EXPECT_EQ(rig.core->Settings().file.sSaveToStaticFN, "graph");
    rig.f1->eSaveToStaticExt->setText(".jpeg");
    EXPECT_EQ(rig.core->sImageFile(), "graph.jpeg");
}

TEST_F(ImageExport, TheDestinationButtonAsksWithItsCaptionAndPrompt)
{
    // The answer has to be queued before the click, because the handler asks for it while click()
    // is still running: the new name is checked straight afterwards.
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
    EXPECT_EQ(rig.core->sImageFile(), "graph2.jpg");
    THarvestRig::Settle();
    EXPECT_TRUE(rig.dialogs->lsMessages.isEmpty());
}

TEST_F(ImageExport, TheDestinationDialogTakesTheseAnswers)
{
    const QString sDots = "Name should not end with '.'  All have been removed for you.";
    const QString sSorry = "Sorry... not satisfactory... but you can try again!";
    struct {
        // No value means Cancel. An empty string is a real answer, which is accepted and gives the
        // bare path ".jpg".
        std::optional<QString> oAnswer;
        // Accepted answers start from false to show that a passed change turns writing on.
        // Cancelled and refused ones run from both values, to show that the flag is left as it
        // was.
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
        // Set after the name has been committed, so that the row starts from its own value
        // whatever the commit does to the flag.
        rig.core->SetCanWriteToImageFile(c.boCanWriteBefore);
        THarvestRig::Settle();
        // Messages raised while the row was being set up must not count as the dialog's.
        rig.dialogs->lsMessages.clear();
        rig.dialogs->dqAnswers = {c.oAnswer};
        rig.f1->ChangeImageDestSpec();
        THarvestRig::Settle();
        EXPECT_EQ(rig.f1->eSaveToStaticFn->text(), c.sNameAfter) << sCase;
        EXPECT_EQ(rig.core->Settings().file.sSaveToStaticFN, c.sNameAfter) << sCase;
        EXPECT_EQ(rig.core->sImageFile(), c.sPathAfter) << sCase;
        EXPECT_EQ(rig.core->boCanWriteToImageFile(), c.boCanWriteAfter) << sCase;
        EXPECT_EQ(rig.dialogs->lsMessages, c.lsMessages) << sCase;
        // Hidden files are listed too: no answer, whether accepted, cancelled or refused, may
        // leave a .jpgx file in the rig's folder.
        EXPECT_TRUE(QDir(rig.dir.Path()).entryList({"*.jpgx"}, QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(ImageExport, SavingOffAtStartThenAPassedChangeSavesAtTheNextScroll)
{
    rig.core->SetCanWriteToImageFile(false);
    rig.dialogs->dqAnswers = {QString("moved")};
    rig.f1->ChangeImageDestSpec();
    // Counted after the dialog, so that only lines written during the cycle are compared.
    const int n = int(rig.DevelLines().size());
    rig.RunCycles(1);
    EXPECT_TRUE(QFile::exists(rig.dir.File("moved.jpg")));
    // A scroll that does not save writes a notice to the memo, so an empty list shows that saving
    // was on again.
    EXPECT_TRUE(NewDevelLines(n).isEmpty());
}

} // namespace
