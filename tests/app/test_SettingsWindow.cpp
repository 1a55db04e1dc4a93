// The settings as the windows show them: the boxes, the window places, Save Settings.
// What the harvest reads and writes of the file is tested on the harvest alone (tests/core).

#include "app/TGX512_graph_f1.h"
#include "app/TGX512_readings_f1.h"
#include "tests/common/FileFaults.h"
#include "tests/common/GX512Rig.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Both expected messages start with this text, and the tests compare whole strings, so a change of
// wording in the program has to be made here as well.
const QString ksSm = QStringLiteral("debug- 08 Sep 18: ");
const QString ksHowOftenMsg =
    ksSm + QStringLiteral(
               "Invalid value (non integer) value found in ini file for the \"HowOften\"(Crude) edit box. "
               "Replacing with 3. Feel free to change again. If you will enter an integer. Err16a13d");
// Differs from the message above only in its second half and its last letter: this one comes when
// a typed value is refused, the other when the file's value is.
const QString ksHowOftenEditMsg =
    ksSm +
    QStringLiteral(
        "Invalid value (non integer) value found in ini file for the \"HowOften\"(Crude) edit box. Replacing "
        "with previous value. You can always change it again... if you will enter an integer. Err16a13e");

// Reads the file afresh on each call. It splits on CR LF alone, so a line that was saved with a
// bare line feed would stay joined to its neighbour and an exact match on either would fail.
QStringList SavedLines(const TGX512Rig& rig)
{
    return QString::fromStdString(ReadFileBytes(rig.SettingsFile())).split(QStringLiteral("\r\n"));
}

// Keeps the file's order and any repeated heading, so comparing the result with a list checks the
// order and that no section was written twice.
QStringList SavedSections(const TGX512Rig& rig)
{
    QStringList ls;
    for (const QString& s : SavedLines(rig))
        if (s.startsWith(u'['))
            ls << s;
    return ls;
}

TEST(SettingsWindow, TheMainWindowNamesTheSettingsFileInUse)
{
    TGX512Rig rig;
    EXPECT_TRUE(
        rig.f1->laInfoHistory->text().endsWith(QStringLiteral("Settings file: ") + rig.SettingsFile()))
        << rig.f1->laInfoHistory->text().toStdString();
}

TEST(SettingsWindow, WithoutAFileEveryDefaultApplies)
{
    TGX512Rig rig;
    TGX512f1& f = *rig.f1;
    EXPECT_EQ(f.eLoadFromIPAddr->text(), QStringLiteral("127.0.0.1:8512"));
    EXPECT_EQ(f.eFreeTextNoteOnWhatWhereWhyIsAtWatchedURL->text(), QStringLiteral("(Your notes here)"));
    EXPECT_EQ(f.eLoadFromPageName->text(), QStringLiteral("index.htm"));
    EXPECT_EQ(f.eSaveTo->text(), QStringLiteral("tmpGX512"));
    EXPECT_EQ(f.eExten->text(), QStringLiteral(".jpg"));
    EXPECT_EQ(f.eCodeDataInSrc->text(), QStringLiteral("1"));
    EXPECT_EQ(f.eSaveToStaticFn->text(), QStringLiteral("tmp"));
    EXPECT_EQ(f.eSaveToStaticExt->text(), QStringLiteral(".jpg"));
    EXPECT_EQ(f.eHowOften->text(), QStringLiteral("3"));
    EXPECT_EQ(f.eTimeFrmHr->text(), QStringLiteral("8"));
    EXPECT_EQ(f.eTimeToHr->text(), QStringLiteral("18"));
    EXPECT_FALSE(f.cbOperationSpeed->isChecked());
    EXPECT_FALSE(f.cbPublishPage->isChecked());
    EXPECT_EQ(f.geometry(), QRect(10, 10, 700, 480));
    EXPECT_TRUE(rig.dialogs->lsMessages.isEmpty());

    // The main window has its place as soon as the rig is built; the two companions are placed by
    // the first activation, so their geometry can be checked only after it.
    rig.Activate();
    EXPECT_EQ(rig.windows->GX512_readings_f1->geometry(), QRect(660, 150, 320, 240));
    EXPECT_EQ(rig.windows->GX512_graph_f1->geometry(), QRect(216, 400, 730, 248));
}

TEST(SettingsWindow, SaveWithoutAFileWritesTheSevenSectionsInOrder)
{
    TGX512Rig rig;
    rig.Activate();
    rig.f1->buSaveIniFileSettingsClick();
    EXPECT_EQ(SavedSections(rig),
              (QStringList{QStringLiteral("[MainElements]"), QStringLiteral("[WindowPosnAndSize]"),
                           QStringLiteral("[Times]"), QStringLiteral("[PointPlotting]"),
                           QStringLiteral("[OtherParamSettings]"), QStringLiteral("[Colors]"),
                           QStringLiteral("[GraphCaptions]")}));
    const QStringList ls = SavedLines(rig);
    QStringList lsMain = ls.mid(1, ls.indexOf(QStringLiteral("[WindowPosnAndSize]")) - 1);
    lsMain.removeAll(QString());
    EXPECT_EQ(lsMain.first(), QStringLiteral("IPAddr=127.0.0.1:8512"));
    EXPECT_EQ(lsMain.last(), QStringLiteral("WhereFmtCodeLineIs=8"));
    for (const char* sLine :
         {"MainLeft=10", "MainTop=10", "MainWidth=700", "MainHeight=480", "ReadingsLeft=660",
          "ReadingsTop=150", "ReadingsWidth=320", "ReadingsHeight=240", "GraphLeft=216", "GraphTop=400",
          "GraphHeight=248", "PColor 0=CCA300", "AColor 1=FF0000"})
        EXPECT_TRUE(ls.contains(QString::fromUtf8(sLine))) << sLine;
}

// One case: a name for the failure trace, the whole text of the settings file, and the checks to
// run on a main window built from it.
struct TShown {
    const char* sName;
    std::string sIni;
    std::function<void(const TGX512f1&)> check;
};

// The boxes show the values the harvest read, and what they show is what is saved.
TEST(SettingsWindow, TheBoxesShowTheValuesReadAndSaveThem)
{
    const TShown cases[] = {
        {"hours", "[Times]\r\nStartHr=6\r\nLastHr=20\r\n",
         [](const TGX512f1& f) {
             EXPECT_EQ(f.eTimeFrmHr->text(), QStringLiteral("6"));
             EXPECT_EQ(f.eTimeToHr->text(), QStringLiteral("20"));
         }},
        {"static extension", "[MainElements]\r\nSaveToStaticExt=.bmp\r\nSaveToStaticFN=/srv/graph\r\n",
         [](const TGX512f1& f) {
             // The extension in the file is not taken over: .bmp is given and the box still shows
             // .jpg, with no message, while the name from the same section is used.
             EXPECT_EQ(f.eSaveToStaticExt->text(), QStringLiteral(".jpg"));
             EXPECT_EQ(f.eSaveToStaticFn->text(), QStringLiteral("/srv/graph"));
         }},
        {"quoted texts", "[MainElements]\r\nIPAddr='10.1.1.1'\r\n",
         [](const TGX512f1& f) { EXPECT_EQ(f.eLoadFromIPAddr->text(), QStringLiteral("10.1.1.1")); }},
        {"names in any case", "[mainELEMENTS]\r\npage=status.htm\r\n",
         [](const TGX512f1& f) { EXPECT_EQ(f.eLoadFromPageName->text(), QStringLiteral("status.htm")); }},
        {"publishing", "[OtherParamSettings]\r\nPublishPage=1\r\n",
         [](const TGX512f1& f) { EXPECT_TRUE(f.cbPublishPage->isChecked()); }},
    };
    for (const TShown& c : cases) {
        SCOPED_TRACE(c.sName);
        const auto rig = RigWithSettings(c.sIni);
        c.check(*rig->f1);
        EXPECT_TRUE(rig->dialogs->lsMessages.isEmpty());
    }

    // What the user types is what the harvest uses and saves.
    TGX512Rig rig;
    // The boxes are set from code and no editing-done handler is called, so the settings must
    // follow the boxes without one. The how-often box is different: its tests call
    // eHowOftenEditingDone before they look at the setting.
    rig.f1->eLoadFromIPAddr->setText(QStringLiteral("10.2.2.2:8080"));
    rig.f1->eLoadFromPageName->setText(QStringLiteral("other.htm"));
    rig.f1->eTimeFrmHr->setText(QStringLiteral("7"));
    rig.f1->cbOperationSpeed->setChecked(true);
    EXPECT_EQ(rig.core->Settings().file.sIPAddr, QStringLiteral("10.2.2.2:8080"));
    EXPECT_EQ(rig.core->Settings().file.sPage, QStringLiteral("other.htm"));
    EXPECT_EQ(rig.core->Settings().file.bStartHr, 7);
    // The check box behind this setting is cbOperationSpeed, despite the different name.
    EXPECT_TRUE(rig.core->Settings().boDebugMode);
    rig.f1->buSaveIniFileSettingsClick();
    for (const char* sLine : {"IPAddr=10.2.2.2:8080", "Page=other.htm", "StartHr=7"})
        EXPECT_TRUE(SavedLines(rig).contains(QString::fromUtf8(sLine))) << sLine;
}

TEST(SettingsWindow, HowOftenThatIsNoNumberShows3AndATypedOneGoesBack)
{
    // One value for each way to be refused: no digits, zero, nothing at all, one more than an
    // unsigned 16-bit number can hold (65535), and a negative number.
    for (const char* sBad : {"abc", "0", "", "65536", "-2"}) {
        SCOPED_TRACE(sBad);
        const auto rig =
            RigWithSettings(std::string("[MainElements]\r\nHowOftenCrudeControl=") + sBad + "\r\n");
        TGX512f1& f = *rig->f1;
        EXPECT_EQ(rig->dialogs->lsMessages, QStringList{ksHowOftenMsg});
        EXPECT_EQ(f.eHowOften->text(), QStringLiteral("3"));
        // A bad number typed in goes back to what the box held on entry.
        f.eHowOften->setText(QStringLiteral("q"));
        // Called directly because setText from code does not make a line edit emit
        // editingFinished; that takes the Return key or a loss of focus.
        f.eHowOftenEditingDone();
        EXPECT_EQ(rig->dialogs->lsMessages.last(), ksHowOftenEditMsg);
        EXPECT_EQ(f.eHowOften->text(), QStringLiteral("3"));
        EXPECT_EQ(rig->core->Settings().wHowOftenCrude, 3);
    }

    // Not every text with a letter in it is refused: x10 is accepted without a message and stays
    // in the box as it was written.
    const auto rig = RigWithSettings("[MainElements]\r\nHowOftenCrudeControl=x10\r\n");
    TGX512f1& f = *rig->f1;
    EXPECT_TRUE(rig->dialogs->lsMessages.isEmpty());
    EXPECT_EQ(f.eHowOften->text(), QStringLiteral("x10"));
    f.eHowOften->setText(QStringLiteral("5"));
    f.eHowOftenEditingDone();
    EXPECT_EQ(rig->core->Settings().wHowOftenCrude, 5);
    // The box and the setting part here. The box held x10 at first, then 5 was accepted and became
    // the setting. The refused 0 puts back x10, since the accepted 5 did not replace the text to
    // go back to, while the setting keeps the last good value, 5.
    f.eHowOften->setText(QStringLiteral("0"));
    f.eHowOftenEditingDone();
    EXPECT_EQ(f.eHowOften->text(), QStringLiteral("x10"));
    EXPECT_EQ(rig->core->Settings().wHowOftenCrude, 5);
}

TEST(SettingsWindow, WindowPlacesRoundTrip)
{
    // Carries the saved file out of the inner scope. The first rig is gone before the second is
    // built, so the second can know the places only from these bytes.
    std::string sSaved;
    {
        const auto rig =
            RigWithSettings("[WindowPosnAndSize]\r\nMainLeft=50\r\nMainTop=60\r\nMainWidth=640\r\n"
                            "MainHeight=400\r\nReadingsLeft=70\r\nReadingsTop=80\r\nReadingsWidth=500\r\n"
                            "ReadingsHeight=300\r\nGraphLeft=90\r\nGraphTop=100\r\nGraphHeight=260\r\n");
        TGX512f1& f = *rig->f1;
        EXPECT_EQ(f.geometry(), QRect(50, 60, 640, 400));
        const TGX512Settings& s = rig->core->Settings().file;
        // The extra parentheses are needed: without them the macro would take the commas inside
        // the braces as separators between its own arguments.
        EXPECT_EQ((std::array{s.iReadingsLeft, s.iReadingsTop, s.iReadingsWidth, s.iReadingsHeight,
                              s.iGraphLeft, s.iGraphTop, s.iGraphHeight}),
                  (std::array{70, 80, 500, 300, 90, 100, 260}));

        // Saved before the first activation has placed the companions: their places
        // from the file are kept.
        rig->core->SaveIniFileSettings();
        for (const char* sLine : {"ReadingsLeft=70", "ReadingsWidth=500", "GraphLeft=90", "GraphHeight=260"})
            EXPECT_TRUE(SavedLines(*rig).contains(QString::fromUtf8(sLine))) << sLine;

        rig->Activate();
        EXPECT_EQ(rig->windows->GX512_readings_f1->geometry(), QRect(70, 80, 500, 300));
        EXPECT_EQ(rig->windows->GX512_graph_f1->geometry(), QRect(90, 100, 730, 260));

        // The user moves and sizes all three.
        f.setGeometry(15, 25, 720, 500);
        rig->windows->GX512_readings_f1->setGeometry(600, 140, 330, 250);
        // The width of 900 is there to be lost. No GraphWidth may appear in the saved file, so the
        // next run shows 730 again, while the height of 270 comes back.
        rig->windows->GX512_graph_f1->setGeometry(200, 410, 900, 270);
        rig->core->SaveIniFileSettings();
        sSaved = ReadFileBytes(rig->SettingsFile());
        EXPECT_FALSE(QString::fromStdString(sSaved).contains(QStringLiteral("GraphWidth")));
    }
    const auto rig = RigWithSettings(sSaved);
    rig->Activate();
    EXPECT_EQ(rig->f1->geometry(), QRect(15, 25, 720, 500));
    EXPECT_EQ(rig->windows->GX512_readings_f1->geometry(), QRect(600, 140, 330, 250));
    EXPECT_EQ(rig->windows->GX512_graph_f1->geometry(), QRect(200, 410, 730, 270)); // width restarts at 730
}

// Left and Top are the corner of the window's frame, as a window manager draws it (the
// offscreen platform gives top-level windows a thin frame too); Width and Height are the
// inner area. What a run on screen saves, the next run shows in the same place.
TEST(SettingsWindow, WindowsArePlacedByTheirFrameAndComeBackThere)
{
    // Main, readings, graph: the expected arrays below must keep this order, as must those for the
    // sizes.
    const auto frames = [](const TGX512Rig& rig) {
        return std::array{rig.f1->frameGeometry().topLeft(),
                          rig.windows->GX512_readings_f1->frameGeometry().topLeft(),
                          rig.windows->GX512_graph_f1->frameGeometry().topLeft()};
    };
    // size() leaves the frame out. If a frame were counted in a saved width or height, the window
    // would come back larger than it was, and the last check of this test would fail.
    const auto sizes = [](const TGX512Rig& rig) {
        return std::array{rig.f1->size(), rig.windows->GX512_readings_f1->size(),
                          rig.windows->GX512_graph_f1->size()};
    };
    // The frame is known only once a window is on screen, so the windows are shown first, then
    // activated, and the pending events are handled before anything is measured.
    const auto show = [](TGX512Rig& rig) {
        rig.windows->ShowAll();
        rig.Activate();
        QCoreApplication::processEvents();
    };
    std::string sSaved;
    {
        const auto rig =
            RigWithSettings("[WindowPosnAndSize]\r\nMainLeft=50\r\nMainTop=60\r\nMainWidth=640\r\n"
                            "MainHeight=400\r\nReadingsLeft=70\r\nReadingsTop=80\r\nReadingsWidth=500\r\n"
                            "ReadingsHeight=300\r\nGraphLeft=90\r\nGraphTop=100\r\nGraphHeight=260\r\n");
        show(*rig);
        // Without a frame the outer and inner corners are the same point, and the test could not
        // tell which of them was saved.
        if (rig->f1->frameGeometry() == rig->f1->geometry())
            GTEST_SKIP() << "windows on this platform have no frame";
        EXPECT_EQ(frames(*rig), (std::array{QPoint(50, 60), QPoint(70, 80), QPoint(90, 100)}));
        EXPECT_EQ(sizes(*rig), (std::array{QSize(640, 400), QSize(500, 300), QSize(730, 260)}));

        // Unchanged, the places are saved as they were read.
        rig->core->SaveIniFileSettings();
        for (const char* sLine : {"MainLeft=50", "MainTop=60", "MainWidth=640", "ReadingsLeft=70",
                                  "ReadingsTop=80", "GraphLeft=90", "GraphTop=100", "GraphHeight=260"})
            EXPECT_TRUE(SavedLines(*rig).contains(QString::fromUtf8(sLine))) << sLine;

        // The user drags all three elsewhere.
        rig->f1->move(15, 25);
        rig->windows->GX512_readings_f1->move(600, 140);
        rig->windows->GX512_graph_f1->move(200, 410);
        QCoreApplication::processEvents();
        rig->core->SaveIniFileSettings();
        sSaved = ReadFileBytes(rig->SettingsFile());
    }
    const auto rig = RigWithSettings(sSaved);
    show(*rig);
    EXPECT_EQ(frames(*rig), (std::array{QPoint(15, 25), QPoint(600, 140), QPoint(200, 410)}));
    EXPECT_EQ(sizes(*rig), (std::array{QSize(640, 400), QSize(500, 300), QSize(730, 260)}));
}

TEST(SettingsWindow, SaveSettingsShowsItsMessageOnEveryFourthPressFromTheFirst)
{
    TGX512Rig rig;
    rig.Activate();
    for (int iPress = 1; iPress <= 5; ++iPress) {
        SCOPED_TRACE(iPress);
        // Removed before each press, so that the file found afterwards proves that this press
        // saved, including the presses that show no message.
        QFile::remove(rig.SettingsFile());
        rig.dialogs->lsMessages.clear();
        // click() goes through the button's own signal, so this also tests that the button is
        // connected to its handler, which the direct calls elsewhere do not.
        rig.f1->buSaveIniFileSettings->click();
        const bool boMessage = iPress == 1 || iPress == 5;
        EXPECT_EQ(rig.dialogs->lsMessages,
                  boMessage ? QStringList{QStringLiteral("Settings also saved on exit.")} : QStringList{});
        EXPECT_TRUE(QFile::exists(rig.SettingsFile()));
    }
    EXPECT_EQ(rig.f1->bIniFileSaves, 5);

    // The count goes round from 255 to 0.
    rig.f1->bIniFileSaves = 255;
    rig.dialogs->lsMessages.clear();
    rig.f1->buSaveIniFileSettingsClick();
    EXPECT_EQ(rig.f1->bIniFileSaves, 0);
    EXPECT_TRUE(rig.dialogs->lsMessages.isEmpty());
    rig.f1->buSaveIniFileSettingsClick();
    EXPECT_EQ(rig.dialogs->lsMessages, QStringList{QStringLiteral("Settings also saved on exit.")});
}

// The settings faults themselves are the harvest's (tests/core/test_HarvestSettings.cpp);
// the window adds its boxes, which show what could be read, its button, which says the
// settings are also saved on exit before the fault's own message, and its close box,
// which still ends the program.
struct TFaultyFile {
    // Serves as the test's name suffix, so it may hold only letters, digits and underscores, and
    // it also picks the expected result of the folder check at the end of the test. Renaming
    // "Unreadable" means changing that comparison too.
    const char* sLabel;
    std::function<void(const TTempWorkDir&)> make;
    const char* sIPAddrShown;
};

class SettingsWindowFault : public testing::TestWithParam<TFaultyFile> {};

TEST_P(SettingsWindowFault, TheBoxesShowWhatWasReadAndTheButtonAndTheCloseBoxStillWork)
{
    // The fault is made in the rig's folder while the rig is being built, so that it is in place
    // when the settings are first read. The one message expected next comes from that reading.
    TGX512Rig rig([](TGX512Seams&, const TTempWorkDir& dir) { GetParam().make(dir); });
    const std::string sBefore = ReadFileBytes(rig.SettingsFile());
    ASSERT_EQ(rig.dialogs->lsMessages.size(), 1);
    EXPECT_EQ(rig.f1->eLoadFromIPAddr->text(), QString::fromUtf8(GetParam().sIPAddrShown));
    // The default in both cases. The damaged file does hold StartHr=3, but below the broken
    // heading, so it must not be used.
    EXPECT_EQ(rig.f1->eTimeFrmHr->text(), QStringLiteral("8"));
    rig.Activate();
    bool boClosed = false;
    QObject::connect(rig.core, &THarvest::Closed, [&] { boClosed = true; });

    rig.f1->eLoadFromIPAddr->setText(QStringLiteral("192.168.1.21"));
    rig.f1->buSaveIniFileSettingsClick();
    // One message from the start and two from this press. It is an ASSERT because the lines below
    // index the list, and at() must not go past its end.
    ASSERT_EQ(rig.dialogs->lsMessages.size(), 3);
    EXPECT_EQ(rig.dialogs->lsMessages.at(1), QStringLiteral("Settings also saved on exit."));
    // Only the beginning is compared, since the reason after the colon depends on the fault.
    EXPECT_TRUE(rig.dialogs->lsMessages.at(2).startsWith(QStringLiteral("The settings file ") +
                                                         QDir::toNativeSeparators(rig.SettingsFile()) +
                                                         QStringLiteral(" could not be written: ")))
        << rig.dialogs->lsMessages.at(2).toStdString();

    rig.f1->close();
    EXPECT_TRUE(boClosed);
    // Closing tries to save once more and fails with a fourth message, yet Closed has been
    // emitted: a failed save does not keep the program open.
    EXPECT_EQ(rig.dialogs->lsMessages.size(), 4);
    EXPECT_EQ(ReadFileBytes(rig.SettingsFile()), sBefore);
    EXPECT_EQ(QFileInfo(rig.SettingsFile()).isDir(), std::string(GetParam().sLabel) == "Unreadable");
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsWindowFault,
    testing::Values(TFaultyFile{"Unreadable",
                                [](const TTempWorkDir& dir) {
                                    // A folder under the settings file's name can be neither read
                                    // nor written as a file, whatever rights the user running the
                                    // tests has, which would not hold for a file with its
                                    // permissions removed.
                                    QDir(dir.Path()).mkdir(QStringLiteral("GX512ini.txt"));
                                },
                                "127.0.0.1:8512"},
                    TFaultyFile{"Damaged",
                                [](const TTempWorkDir& dir) {
                                    // The heading [Times lacks its closing bracket. The address
                                    // above it is still read and shown, while the hour below it is
                                    // not.
                                    WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")),
                                                   "[MainElements]\r\nIPAddr=192.168.1.20\r\n[Times\r\n; "
                                                   "evening\r\nStartHr=3\r\n");
                                },
                                "192.168.1.20"}),
    [](const auto& info) { return std::string(info.param.sLabel); });

} // namespace
