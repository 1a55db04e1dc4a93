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

using namespace Qt::StringLiterals;

namespace {

// Each test starts with an activated rig whose image name is "graph", typed into the box as a user
// would, so the box, the settings and the built path already agree.
class ImageExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig.Activate();
        rig.f1->cbOperationSpeed->setChecked(true);
        THarvest& p = *rig.core;
        DrawTheBarsDue(p.Calendar());
        rig.f1->eSaveToStaticFn->setText(u"graph"_s);
    }
    // Take the line count before the step under test and pass it as iFrom; what comes back is only
    // what that step added.
    QStringList NewDevelLines(int iFrom) const { return rig.DevelLines().mid(iFrom); }

    TGX512Rig rig;
};

TEST_F(ImageExport, TheNameBoxRebuildsThePath)
{
    EXPECT_EQ(rig.core->sImageFile(), u"graph.jpg"_s);
    EXPECT_EQ(rig.core->Settings().file.sSaveToStaticFN, u"graph"_s);
    // Only the extension changes here; the name typed in SetUp must survive, giving graph.jpeg.
    rig.f1->eSaveToStaticExt->setText(u".jpeg"_s);
    EXPECT_EQ(rig.core->sImageFile(), u"graph.jpeg"_s);
}

TEST_F(ImageExport, TheDestinationButtonAsksWithItsCaptionAndPrompt)
{
    // The answer must be queued before the click, because the dialog is asked and answered within
    // it.
    rig.dialogs->dqAnswers = {u"graph2"_s};
    auto* bu = rig.f1->findChild<QPushButton*>(u"buChangeImageFileSpec"_s);
    ASSERT_NE(bu, nullptr);
    EXPECT_EQ(bu, rig.f1->buChangeImageFileSpec);
    EXPECT_EQ(bu->text(), u"Change Image File Destination"_s);
    bu->click();
    // The whole list is compared, title first and then prompt, so a second question would fail as
    // well.
    EXPECT_EQ(
        rig.dialogs->lsInputPrompts,
        (QStringList{
            u"Change where image saved"_s,
            u"Enter where you want the image file with the\rgraph saved. It can be simple (MyFile), "
            u"or complex...\r(C:\\Users\\Me\\MyFile)... or in between.\rDo not put the extension on."_s}));
    EXPECT_EQ(rig.f1->eSaveToStaticFn->text(), u"graph2"_s);
    EXPECT_EQ(rig.core->sImageFile(), u"graph2.jpg"_s);
    THarvestRig::Settle();
    EXPECT_TRUE(rig.dialogs->lsMessages.isEmpty());
}

TEST_F(ImageExport, TheDestinationDialogTakesTheseAnswers)
{
    const QString sDots = u"Name should not end with '.'  All have been removed for you."_s;
    const QString sSorry = u"Sorry... not satisfactory... but you can try again!"_s;
    struct {
        // No value means Cancel, which differs from an empty answer: that one is accepted and
        // gives the bare path ".jpg".
        std::optional<QString> oAnswer;
        bool boCanWriteBefore;
        QString sNameAfter;
        QString sPathAfter;
        bool boCanWriteAfter;
        QStringList lsMessages;
    } const table[] = {
        {u"graph..."_s, false, u"graph"_s, u"graph.jpg"_s, true, {sDots}},
        {u"."_s, false, u""_s, u".jpg"_s, true, {sDots}},
        {u""_s, false, u""_s, u".jpg"_s, true, {}},
        // Cancel leaves the destination, and whether it can be written, as they were.
        {std::nullopt, false, u"old"_s, u"old.jpg"_s, false, {}},
        {std::nullopt, true, u"old"_s, u"old.jpg"_s, true, {}},
        {u"no-such-folder/graph"_s, true, u"old"_s, u"old.jpg"_s, true, {sSorry}},
        {u"no-such-folder/graph..."_s, false, u"old"_s, u"old.jpg"_s, false, {sDots, sSorry}},
    };
    // The rows share one rig, so each first puts back the name "old", the write flag and an empty
    // message list. For "no-such-folder/graph..." the dots go first, with their message; the
    // folder then fails the write test, the second message follows, and the name is "old" again
    // with the flag still false.
    for (const auto& c : table) {
        const std::string sCase = c.oAnswer.value_or(u"(cancel)"_s).toStdString();
        rig.f1->eSaveToStaticFn->setText(u"old"_s);
        rig.f1->buForEventHandlerToSetFilenameClick();
        rig.core->SetCanWriteToImageFile(c.boCanWriteBefore);
        THarvestRig::Settle();
        // Cleared only after the set-up has settled, so that the list compared below holds the
        // dialog's own messages.
        rig.dialogs->lsMessages.clear();
        rig.dialogs->dqAnswers = {c.oAnswer};
        rig.f1->ChangeImageDestSpec();
        THarvestRig::Settle();
        EXPECT_EQ(rig.f1->eSaveToStaticFn->text(), c.sNameAfter) << sCase;
        EXPECT_EQ(rig.core->Settings().file.sSaveToStaticFN, c.sNameAfter) << sCase;
        EXPECT_EQ(rig.core->sImageFile(), c.sPathAfter) << sCase;
        EXPECT_EQ(rig.core->boCanWriteToImageFile(), c.boCanWriteAfter) << sCase;
        EXPECT_EQ(rig.dialogs->lsMessages, c.lsMessages) << sCase;
        // A refused or accepted destination must leave no test file with the .jpgx ending in the
        // working folder.
        EXPECT_TRUE(QDir(rig.dir.Path()).entryList({u"*.jpgx"_s}, QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(ImageExport, SavingOffAtStartThenAPassedChangeSavesAtTheNextScroll)
{
    rig.core->SetCanWriteToImageFile(false);
    rig.dialogs->dqAnswers = {u"moved"_s};
    rig.f1->ChangeImageDestSpec();
    // Counted after the dialog, so only the cycle's lines are checked. Had saving stayed off, the
    // scroll would have added its "Not saving graph" lines.
    const int n = int(rig.DevelLines().size());
    rig.RunCycles(1);
    EXPECT_TRUE(QFile::exists(rig.dir.File(u"moved.jpg"_s)));
    EXPECT_TRUE(NewDevelLines(n).isEmpty());
}

} // namespace
