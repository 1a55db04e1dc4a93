// The "Publish web page" box of the main window: read from the settings file, shown,
// saved back, and steering the harvest's publishing.

#include "tests/common/GX512Rig.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks the PublishPage setting from the settings file through the check box to the files on
// disk. One test follows the value from file to box to core settings and back into the saved file.
// The other changes the box while the harvest runs and looks for the page after each scroll. Since
// publishing is done by a worker, a scroll must be followed by a wait before files are looked for.
TEST(PublishSetting, ReadFromTheFileShownInTheBoxAndSavedBack)
{
    // Only "1" ticks the box; "2" and "yes" count as off.
    for (const auto& [sValue, boTicked] :
         {std::pair{"1", true}, std::pair{"0", false}, std::pair{"2", false}, std::pair{"yes", false}}) {
        auto rig = RigWithSettings(std::string("[OtherParamSettings]\r\nPublishPage=") + sValue + "\r\n");
        EXPECT_EQ(rig->f1->cbPublishPage->isChecked(), boTicked) << sValue;
        EXPECT_EQ(rig->core->Settings().file.boPublishPage, boTicked) << sValue;
        // The click must reach the core's settings at once, before anything is saved. The saved
        // text is then the opposite of what was read: "1" becomes 0, and "yes" becomes 1.
        rig->f1->cbPublishPage->setChecked(!boTicked);
        EXPECT_EQ(rig->core->Settings().file.boPublishPage, !boTicked) << sValue;
        rig->core->SaveIniFileSettings();
        const std::string sSaved = ReadFileBytes(rig->SettingsFile());
        EXPECT_NE(sSaved.find(boTicked ? "PublishPage=0\r\n" : "PublishPage=1\r\n"), std::string::npos)
            << sSaved;
    }
    TGX512Rig rigDefault;
    EXPECT_FALSE(rigDefault.f1->cbPublishPage->isChecked());
}

TEST(PublishSetting, TheBoxTurnsThePageOnAndOffAtTheNextScroll)
{
    auto rig = RigWithSettings("[OtherParamSettings]\r\nPublishPage=1\r\n");
    rig->Activate();
    rig->f1->eSaveToStaticFn->setText(rig->dir.File(u"graph"_s));
    rig->core->SetCanWriteToImageFile(true);
    // A scroll, then the publisher's work.
    const auto Scroll = [&rig] {
        THarvest& p = *rig->core;
        p.ScrollGraphPrepNewLines();
        p.WaitForPublisher();
        THarvestRig::Settle();
    };
    rig->f1->cbPublishPage->setChecked(false);
    Scroll();
    // The strip chart proves that the scroll did its work, so the missing page is due to the box
    // alone.
    EXPECT_TRUE(QFile::exists(rig->dir.File(u"graph.jpg"_s)));
    EXPECT_FALSE(QFile::exists(rig->dir.File(u"public/index.html"_s)));
    EXPECT_FALSE(QFile::exists(rig->dir.File(u"public/day.png"_s)));

    rig->f1->cbPublishPage->setChecked(true);
    Scroll();
    EXPECT_TRUE(QFile::exists(rig->dir.File(u"public/index.html"_s)));
    EXPECT_TRUE(QFile::exists(rig->dir.File(u"public/day.png"_s)));

    // Off again: the next scroll writes no page.
    rig->f1->cbPublishPage->setChecked(false);
    // The page from the previous scroll would still be there, so it is removed first; only a new
    // write could bring it back.
    ASSERT_TRUE(QFile::remove(rig->dir.File(u"public/index.html"_s)));
    Scroll();
    EXPECT_FALSE(QFile::exists(rig->dir.File(u"public/index.html"_s)));
}

} // namespace
