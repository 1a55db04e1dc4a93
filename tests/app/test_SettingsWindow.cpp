#include "app/TGX512_readings_f1.h"
#include "graph/TGX512_graph_f1.h"
#include "tests/common/FileFaults.h"
#include "tests/common/GX512Rig.h"
#include "tests/common/Pixels.h"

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

const QString ksSm = "debug- 08 Sep 18: ";
const QString ksHowOftenMsg =
    ksSm + "Invalid value (non integer) value found in ini file for the \"HowOften\"(Crude) edit box. "
           "Replacing with 3. Feel free to change again. If you will enter an integer. Err16a13d";
const QString ksColourMsgTail =
    " in ini file param colors specification. Probably not 6 characters, or non-hex. A valid value would be, "
    "say, 12FF89. Faulty spec was for param number ";

QStringList SavedLines(const TGX512Rig& rig)
{
    return QString::fromStdString(ReadFileBytes(rig.SettingsFile())).split("\r\n");
}

QStringList SavedSections(const TGX512Rig& rig)
{
    QStringList ls;
    for (const QString& s : SavedLines(rig))
        if (s.startsWith('['))
            ls << s;
    return ls;
}

TEST(SettingsWindow, TheMainWindowNamesTheSettingsFileInUse)
{
    TGX512Rig rig;
    EXPECT_TRUE(rig.f1->laInfoHistory->text().endsWith("Settings file: " + rig.SettingsFile()))
        << rig.f1->laInfoHistory->text().toStdString();
}

TEST(SettingsWindow, WithoutAFileEveryDefaultApplies)
{
    TGX512Rig rig;
    TGX512f1& f = *rig.f1;
    EXPECT_EQ(f.eLoadFromIPAddr->text(), "127.0.0.1:8512");
    EXPECT_EQ(f.eFreeTextNoteOnWhatWhereWhyIsAtWatchedURL->text(), "(Your notes here)");
    EXPECT_EQ(f.eLoadFromPageName->text(), "index.htm");
    EXPECT_EQ(f.eSaveTo->text(), "tmpGX512");
    EXPECT_EQ(f.eExten->text(), ".jpg");
    EXPECT_EQ(f.eCodeDataInSrc->text(), "1");
    EXPECT_EQ(f.eSaveToStaticFn->text(), "tmp");
    EXPECT_EQ(f.eSaveToStaticExt->text(), ".jpg");
    EXPECT_EQ(f.eHowOften->text(), "3");
    EXPECT_EQ(f.sHowOftenCrude, "3");
    EXPECT_EQ(f.wHowOftenCrude, 3);
    EXPECT_EQ(f.sWhatWasInEditBoxOnEntry, "3");
    EXPECT_EQ(f.bWhereFmtCodeIsInPageWatched, 7);
    EXPECT_EQ(f.bHrStrt, 8);
    EXPECT_EQ(f.eTimeFrmHr->text(), "8");
    EXPECT_EQ(f.bHrLast, 18);
    EXPECT_EQ(f.eTimeToHr->text(), "18");
    EXPECT_EQ(f.geometry(), QRect(10, 10, 700, 480));
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(f.wPltOffset[n], 0);
        EXPECT_EQ(f.rPltScale[n], 1.0);
        EXPECT_EQ(f.bPDataTypeCode[n], 1);
    }
    EXPECT_EQ(f.clPColor, (std::array<TColor, 8>{0x0000A3CC, 0x0000C000, 0x0000CCCC, 0x00FF0000, 0x0000FF00,
                                                 0x00FF00FF, 0x00FF00FF, 0x00FF00FF}));
    EXPECT_EQ(f.clAColor, (std::array<TColor, 2>{0x00000000, 0x000000FF}));
    EXPECT_EQ(f.sGraphCap, (std::array<QString, 8>{"60 deg F", "Tture on P0", "70 deg F", "Tture on P1"}));
    EXPECT_TRUE(rig.dialogs->lsMessages.isEmpty());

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
              (QStringList{"[MainElements]", "[WindowPosnAndSize]", "[Times]", "[PointPlotting]",
                           "[OtherParamSettings]", "[Colors]", "[GraphCaptions]"}));
    const QStringList ls = SavedLines(rig);
    QStringList lsMain = ls.mid(1, ls.indexOf("[WindowPosnAndSize]") - 1);
    lsMain.removeAll(QString());
    EXPECT_EQ(lsMain.first(), "IPAddr=127.0.0.1:8512");
    EXPECT_EQ(lsMain.last(), "WhereFmtCodeLineIs=8");
    for (const char* sLine :
         {"MainLeft=10", "MainTop=10", "MainWidth=700", "MainHeight=480", "ReadingsLeft=660",
          "ReadingsTop=150", "ReadingsWidth=320", "ReadingsHeight=240", "GraphLeft=216", "GraphTop=400",
          "GraphHeight=248", "PColor 0=CCA300", "AColor 1=FF0000"})
        EXPECT_TRUE(ls.contains(sLine)) << sLine;
}

struct TRoundTrip {
    const char* sName;
    std::string sIni;
    std::function<void(const TGX512f1&)> check;
    QStringList lsMessages;
    QStringList lsSaved; // lines the next save writes
};

TEST(SettingsWindow, ValuesReadAndWrittenBack)
{
    const TRoundTrip cases[] = {
        {"line",
         "[MainElements]\r\nWhereFmtCodeLineIs=3\r\n",
         [](const TGX512f1& f) { EXPECT_EQ(f.bWhereFmtCodeIsInPageWatched, 2); },
         {},
         {"WhereFmtCodeLineIs=3"}},
        {"scale",
         "[PointPlotting]\r\nScaleFactorx1000 2=2500\r\n",
         [](const TGX512f1& f) { EXPECT_EQ(f.rPltScale[2], 2.5); },
         {},
         {"ScaleFactorx1000 2=2500"}},
        {"offset",
         "[PointPlotting]\r\nOffset 4=70000\r\nOffset 5=$FFFF\r\n",
         [](const TGX512f1& f) {
             EXPECT_EQ(f.wPltOffset[4], 0);
             EXPECT_EQ(f.wPltOffset[5], 65535);
         },
         {},
         {"Offset 4=0", "Offset 5=65535"}},
        {"type",
         "[OtherParamSettings]\r\nDataTypeCode 6=9\r\n",
         [](const TGX512f1& f) { EXPECT_EQ(f.bPDataTypeCode[6], 9); },
         {},
         {"DataTypeCode 6=9"}},
        {"hours",
         "[Times]\r\nStartHr=6\r\nLastHr=20\r\n",
         [](const TGX512f1& f) {
             EXPECT_EQ(f.bHrStrt, 6);
             EXPECT_EQ(f.eTimeFrmHr->text(), "6");
             EXPECT_EQ(f.bHrLast, 20);
             EXPECT_EQ(f.eTimeToHr->text(), "20");
         },
         {},
         {"StartHr=6", "LastHr=20"}},
        {"hour out of range",
         "[Times]\r\nStartHr=300\r\n",
         [](const TGX512f1& f) { EXPECT_EQ(f.bHrStrt, 8); },
         {},
         {"StartHr=8"}},
        {"lower-case colour",
         "[Colors]\r\nPColor 1=ff8000\r\n",
         [](const TGX512f1& f) { EXPECT_EQ(f.clPColor[1], RGBToColor(0xFF, 0x80, 0x00)); },
         {},
         {"PColor 1=FF8000"}},
        {"short colour",
         "[Colors]\r\nPColor 1=FF80\r\n",
         [](const TGX512f1& f) { EXPECT_EQ(f.clPColor[1], kGrey); },
         {ksSm + "Error" + ksColourMsgTail + "1"},
         {"PColor 1=808080"}},
        {"static extension",
         "[MainElements]\r\nSaveToStaticExt=.bmp\r\nSaveToStaticFN=/srv/graph\r\n",
         [](const TGX512f1& f) {
             EXPECT_EQ(f.eSaveToStaticExt->text(), ".jpg");
             EXPECT_EQ(f.eSaveToStaticFn->text(), "/srv/graph");
         },
         {},
         {"SaveToStaticExt=.jpg", "SaveToStaticFN=/srv/graph"}},
        {"quoted texts",
         "[MainElements]\r\nIPAddr='10.1.1.1'\r\n[GraphCaptions]\r\nChannel 1=\" Inside \"\r\n",
         [](const TGX512f1& f) {
             EXPECT_EQ(f.eLoadFromIPAddr->text(), "10.1.1.1");
             EXPECT_EQ(f.sGraphCap[1], " Inside ");
         },
         {},
         {"IPAddr=10.1.1.1", "Channel 1=\" Inside \""}},
        {"names in any case",
         "[mainELEMENTS]\r\npage=status.htm\r\n",
         [](const TGX512f1& f) { EXPECT_EQ(f.eLoadFromPageName->text(), "status.htm"); },
         {},
         {"[mainELEMENTS]", "page=status.htm"}},
    };
    for (const TRoundTrip& c : cases) {
        SCOPED_TRACE(c.sName);
        const auto rig = RigWithSettings(c.sIni);
        c.check(*rig->f1);
        EXPECT_EQ(rig->dialogs->lsMessages, c.lsMessages);
        rig->f1->SaveIniFileSettings();
        const QStringList ls = SavedLines(*rig);
        for (const QString& sLine : c.lsSaved)
            EXPECT_TRUE(ls.contains(sLine)) << sLine.toStdString();
    }
}

TEST(SettingsWindow, ColourMessagesNameTheirKey)
{
    const auto rig = RigWithSettings("[Colors]\r\nPColor 6=12FG89\r\nAColor 0=xyz\r\nAColor 1=12345G\r\n");
    EXPECT_EQ(rig->dialogs->lsMessages, (QStringList{ksSm + "Error" + ksColourMsgTail + "6",
                                                     ksSm + "Error 19305b" + ksColourMsgTail + "0",
                                                     ksSm + "Error 19305c" + ksColourMsgTail + "1"}));
    EXPECT_EQ(rig->f1->clPColor[6], kGrey);
    EXPECT_EQ(rig->f1->clAColor, (std::array<TColor, 2>{kGrey, kGrey}));
}

TEST(SettingsWindow, HowOftenThatIsNoNumberOfItsRangeBecomes3)
{
    for (const char* sBad : {"abc", "0", "", "65536", "-2"}) {
        SCOPED_TRACE(sBad);
        const auto rig =
            RigWithSettings(std::string("[MainElements]\r\nHowOftenCrudeControl=") + sBad + "\r\n");
        const TGX512f1& f = *rig->f1;
        EXPECT_EQ(rig->dialogs->lsMessages, QStringList{ksHowOftenMsg});
        EXPECT_EQ(f.wHowOftenCrude, 3);
        EXPECT_EQ(f.eHowOften->text(), "3");
        EXPECT_EQ(f.sHowOftenCrude, QString::fromLatin1(sBad));
        EXPECT_EQ(f.sWhatWasInEditBoxOnEntry, "3");
        rig->f1->SaveIniFileSettings();
        EXPECT_TRUE(SavedLines(*rig).contains("HowOftenCrudeControl=3"));
    }

    const auto rig = RigWithSettings("[MainElements]\r\nHowOftenCrudeControl=x10\r\n");
    EXPECT_TRUE(rig->dialogs->lsMessages.isEmpty());
    EXPECT_EQ(rig->f1->wHowOftenCrude, 16);
    EXPECT_EQ(rig->f1->sWhatWasInEditBoxOnEntry, "x10");
}

TEST(SettingsWindow, WindowPlacesRoundTrip)
{
    std::string sSaved;
    {
        const auto rig =
            RigWithSettings("[WindowPosnAndSize]\r\nMainLeft=50\r\nMainTop=60\r\nMainWidth=640\r\n"
                            "MainHeight=400\r\nReadingsLeft=70\r\nReadingsTop=80\r\nReadingsWidth=500\r\n"
                            "ReadingsHeight=300\r\nGraphLeft=90\r\nGraphTop=100\r\nGraphHeight=260\r\n");
        TGX512f1& f = *rig->f1;
        EXPECT_EQ(f.geometry(), QRect(50, 60, 640, 400));
        EXPECT_EQ((std::array{f.iWPSReL, f.iWPSReT, f.iWPSReW, f.iWPSReH, f.iWPSGrL, f.iWPSGrT, f.iWPSGrW,
                              f.iWPSGrH}),
                  (std::array{70, 80, 500, 300, 90, 100, 730, 260}));

        // Saved before the first activation has placed the companions: their places
        // from the file are kept.
        f.SaveIniFileSettings();
        for (const char* sLine : {"ReadingsLeft=70", "ReadingsWidth=500", "GraphLeft=90", "GraphHeight=260"})
            EXPECT_TRUE(SavedLines(*rig).contains(sLine)) << sLine;

        rig->Activate();
        EXPECT_EQ(rig->windows->GX512_readings_f1->geometry(), QRect(70, 80, 500, 300));
        EXPECT_EQ(rig->windows->GX512_graph_f1->geometry(), QRect(90, 100, 730, 260));

        // The user moves and sizes all three.
        f.setGeometry(15, 25, 720, 500);
        rig->windows->GX512_readings_f1->setGeometry(600, 140, 330, 250);
        rig->windows->GX512_graph_f1->setGeometry(200, 410, 900, 270);
        f.SaveIniFileSettings();
        sSaved = ReadFileBytes(rig->SettingsFile());
        EXPECT_FALSE(QString::fromStdString(sSaved).contains("GraphWidth"));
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
    const auto frames = [](const TGX512Rig& rig) {
        return std::array{rig.f1->frameGeometry().topLeft(),
                          rig.windows->GX512_readings_f1->frameGeometry().topLeft(),
                          rig.windows->GX512_graph_f1->frameGeometry().topLeft()};
    };
    const auto sizes = [](const TGX512Rig& rig) {
        return std::array{rig.f1->size(), rig.windows->GX512_readings_f1->size(),
                          rig.windows->GX512_graph_f1->size()};
    };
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
        if (rig->f1->frameGeometry() == rig->f1->geometry())
            GTEST_SKIP() << "windows on this platform have no frame";
        EXPECT_EQ(frames(*rig), (std::array{QPoint(50, 60), QPoint(70, 80), QPoint(90, 100)}));
        EXPECT_EQ(sizes(*rig), (std::array{QSize(640, 400), QSize(500, 300), QSize(730, 260)}));

        // Unchanged, the places are saved as they were read.
        rig->f1->SaveIniFileSettings();
        for (const char* sLine : {"MainLeft=50", "MainTop=60", "MainWidth=640", "ReadingsLeft=70",
                                  "ReadingsTop=80", "GraphLeft=90", "GraphTop=100", "GraphHeight=260"})
            EXPECT_TRUE(SavedLines(*rig).contains(sLine)) << sLine;

        // The user drags all three elsewhere.
        rig->f1->move(15, 25);
        rig->windows->GX512_readings_f1->move(600, 140);
        rig->windows->GX512_graph_f1->move(200, 410);
        QCoreApplication::processEvents();
        rig->f1->SaveIniFileSettings();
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
        QFile::remove(rig.SettingsFile());
        rig.dialogs->lsMessages.clear();
        rig.f1->buSaveIniFileSettings->click();
        const bool boMessage = iPress == 1 || iPress == 5;
        EXPECT_EQ(rig.dialogs->lsMessages,
                  boMessage ? QStringList{"Settings also saved on exit."} : QStringList{});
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
    EXPECT_EQ(rig.dialogs->lsMessages, QStringList{"Settings also saved on exit."});
}

TEST(SettingsWindow, ASettingsFileThatCannotBeWrittenIsReportedAndClosingStillEnds)
{
    const std::string sIni = "[MainElements]\r\nIPAddr=192.168.1.20\r\n";
    const auto rig = RigWithSettings(sIni);
    rig->Activate();
    bool boClosed = false;
    QObject::connect(rig->f1, &TGX512f1::Closed, [&] { boClosed = true; });
    const TImmutable locked(rig->SettingsFile());
    GX_SKIP_IF_NOT_MADE(locked);

    rig->f1->eLoadFromIPAddr->setText("192.168.1.21");
    rig->f1->buSaveIniFileSettingsClick();
    ASSERT_EQ(rig->dialogs->lsMessages.size(), 2);
    EXPECT_EQ(rig->dialogs->lsMessages.at(0), "Settings also saved on exit.");
    const QString sMsg = rig->dialogs->lsMessages.at(1);
    EXPECT_TRUE(sMsg.startsWith("The settings file " + QDir::toNativeSeparators(rig->SettingsFile()) +
                                " could not be written: "))
        << sMsg.toStdString();

    rig->f1->close();
    EXPECT_TRUE(boClosed);
    EXPECT_EQ(rig->dialogs->lsMessages.size(), 3);
    EXPECT_EQ(ReadFileBytes(rig->SettingsFile()), sIni);
}

TEST(SettingsWindow, ASettingsFileThatCannotBeReadIsReportedAndKept)
{
    TGX512Rig rig([](TGX512Seams&, const TTempWorkDir& dir) { QDir(dir.Path()).mkdir("GX512ini.txt"); });
    ASSERT_EQ(rig.dialogs->lsMessages.size(), 1);
    EXPECT_TRUE(rig.dialogs->lsMessages.at(0).startsWith(
        "The settings file " + QDir::toNativeSeparators(rig.SettingsFile()) + " could not be read: "));
    EXPECT_EQ(rig.f1->eLoadFromIPAddr->text(), "127.0.0.1:8512");
    rig.f1->SaveIniFileSettings();
    EXPECT_EQ(rig.dialogs->lsMessages.size(), 2);
    EXPECT_TRUE(QFileInfo(rig.SettingsFile()).isDir());
}

TEST(SettingsWindow, ADamagedSettingsFileIsReportedByLineAndNeverWrittenOver)
{
    const std::string sIni = "[MainElements]\r\nIPAddr=192.168.1.20\r\n[Times\r\n; evening\r\nStartHr=3\r\n";
    const auto rig = RigWithSettings(sIni);
    ASSERT_EQ(rig->dialogs->lsMessages.size(), 1);
    EXPECT_EQ(rig->dialogs->lsMessages.at(0),
              "The settings file " + QDir::toNativeSeparators(rig->SettingsFile()) +
                  " is damaged: line 3 is a section line without its closing \"]\". The settings above that "
                  "line are used, all others take their defaults. The program will not overwrite the file: "
                  "mend it by hand, or remove it to start afresh.");
    EXPECT_EQ(rig->f1->eLoadFromIPAddr->text(), "192.168.1.20");
    EXPECT_EQ(rig->f1->bHrStrt, 8);

    rig->Activate();
    rig->f1->buSaveIniFileSettingsClick();
    ASSERT_EQ(rig->dialogs->lsMessages.size(), 3);
    EXPECT_EQ(
        rig->dialogs->lsMessages.at(2),
        "The settings file " + QDir::toNativeSeparators(rig->SettingsFile()) +
            " could not be written: it is damaged (line 3 is a section line without its closing \"]\"), "
            "and the program will not overwrite it. The settings are not saved.");
    rig->f1->close();
    EXPECT_EQ(ReadFileBytes(rig->SettingsFile()), sIni);
}

} // namespace
