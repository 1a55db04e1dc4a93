// The settings file through the harvest alone: the values read into its snapshot, the
// messages about the file, and what a save writes back.

#include "tests/common/FileFaults.h"
#include "tests/common/HarvestRig.h"
#include "tests/common/Pixels.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// Starts the harvest core in a temporary working folder with a chosen settings file, then looks at
// it from three sides: the snapshot from Settings(), the messages the rig's dialogs gathered, and
// the file's contents after a save or a close. The file has to be in place while the rig is being
// built, because the core reads it then; the checks on values and messages follow straight after
// construction. A change goes in by copying the snapshot, editing the copy and handing it to
// SetSettings, and reaches the file at the next save. Files that can't be read, are damaged or
// can't be written are covered last, where the file must stay as it was.
const QString ksSm = u"debug- 08 Sep 18: "_s;
// Compared as a whole, so a change of wording in the core must be made here too. Adjacent literals
// join before the + applies, and the u and _s on one piece hold for the joined text.
const QString ksHowOftenMsg =
    ksSm + "Invalid value (non integer) value found in ini file for the \"HowOften\"(Crude) edit box. "
           u"Replacing with 3. Feel free to change again. If you will enter an integer. Err16a13d"_s;
// The part the colour messages share. A test puts "Error" and any code for the key in front, and
// the key's index behind.
const QString ksColourMsgTail =
    " in ini file param colors specification. Probably not 6 characters, or non-hex. A valid value would be, "
    u"say, 12FF89. Faulty spec was for param number "_s;

// The harvest alone, started with sIni as the settings file (none when empty).
std::unique_ptr<THarvestRig> HarvestWithSettings(const std::string& sIni)
{
    // The callback holds sIni by reference, so it must run inside the rig's constructor; callers
    // pass temporaries that are gone soon after.
    return std::make_unique<THarvestRig>([&](TGX512Seams&, const TTempWorkDir& dir) {
        // An empty string leaves the folder without a settings file, which is not the same as an
        // empty file.
        if (!sIni.empty())
            WriteFileBytes(dir.File(u"GX512ini.txt"_s), sIni);
    });
}

// The saved file cut at CRLF, so lines compare without their endings. A line ended by a bare LF
// would stay joined to the next one and fail to match.
QStringList SavedLines(const THarvestRig& rig)
{
    return QString::fromStdString(ReadFileBytes(rig.SettingsFile())).split(u"\r\n"_s);
}

TEST(HarvestSettings, WithoutAFileEveryDefaultApplies)
{
    THarvestRig rig;
    const THarvestSettings& hs = rig.core->Settings();
    const TGX512Settings& s = hs.file;
    EXPECT_EQ(s.sIPAddr, u"127.0.0.1:8512"_s);
    // The interval is held twice: as the text that is saved back, and as the number parsed from
    // it.
    EXPECT_EQ(s.sHowOftenCrudeControl, u"3"_s);
    EXPECT_EQ(hs.wHowOftenCrude, 3);
    EXPECT_FALSE(hs.boDebugMode);
    EXPECT_EQ(s.iWhereFmtCodeLineIs, 8);
    EXPECT_EQ(s.bStartHr, 8);
    EXPECT_EQ(s.bLastHr, 18);
    EXPECT_EQ(s.sSaveToStaticExt, u".jpg"_s);
    EXPECT_EQ(rig.core->sImageFile(), u"tmp.jpg"_s);
    for (std::size_t n = 0; n < 8; ++n) {
        EXPECT_EQ(s.wOffset[n], 0);
        EXPECT_EQ(s.liScaleFactorx1000[n], 1000);
        EXPECT_EQ(s.bDataTypeCode[n], 1);
    }
    // A TColor holds blue, green, red from the high byte down, while the file writes red first:
    // 0x0000A3CC here is saved as CCA300, and 0x000000FF below as FF0000.
    EXPECT_EQ(s.clPColor, (std::array<TColor, 8>{0x0000A3CC, 0x0000C000, 0x0000CCCC, 0x00FF0000, 0x0000FF00,
                                                 0x00FF00FF, 0x00FF00FF, 0x00FF00FF}));
    EXPECT_EQ(s.clAColor, (std::array<TColor, 2>{0x00000000, 0x000000FF}));
    EXPECT_EQ(s.sChannelCaption,
              (std::array<QString, 4>{u"60 deg F"_s, u"Tture on P0"_s, u"70 deg F"_s, u"Tture on P1"_s}));
    // A missing file is a normal first start, so it must raise no message.
    EXPECT_TRUE(rig.dialogs->lsMessages.isEmpty());
}

// Without windows, the window places are saved as they were read.
TEST(HarvestSettings, SaveWithoutAFileWritesTheSevenSectionsInOrder)
{
    THarvestRig rig;
    rig.Activate();
    rig.core->SaveIniFileSettings();
    QStringList lsSections;
    for (const QString& s : SavedLines(rig))
        if (s.startsWith(u'['))
            lsSections << s;
    EXPECT_EQ(lsSections,
              (QStringList{u"[MainElements]"_s, u"[WindowPosnAndSize]"_s, u"[Times]"_s, u"[PointPlotting]"_s,
                           u"[OtherParamSettings]"_s, u"[Colors]"_s, u"[GraphCaptions]"_s}));
    const QStringList ls = SavedLines(rig);
    QStringList lsMain = ls.mid(1, ls.indexOf(u"[WindowPosnAndSize]"_s) - 1);
    lsMain.removeAll(QString());
    EXPECT_EQ(lsMain.first(), u"IPAddr=127.0.0.1:8512"_s);
    EXPECT_EQ(lsMain.last(), u"WhereFmtCodeLineIs=8"_s);
    for (const char* sLine :
         {"MainLeft=10", "MainTop=10", "MainWidth=700", "MainHeight=480", "ReadingsLeft=660",
          "ReadingsTop=150", "ReadingsWidth=320", "ReadingsHeight=240", "GraphLeft=216", "GraphTop=400",
          "GraphHeight=248", "PColor 0=CCA300", "AColor 1=FF0000"})
        EXPECT_TRUE(ls.contains(QLatin1String(sLine))) << sLine;
    EXPECT_TRUE(rig.dialogs->lsMessages.isEmpty());
}

// One case of the table: the file's text, a check on the snapshot it gives, the exact messages,
// and lines that must be among those saved.
struct TRoundTrip {
    const char* sName;
    std::string sIni;
    std::function<void(const TGX512Settings&)> check;
    // Compared as a whole and in order, so an empty list demands silence.
    QStringList lsMessages;
    QStringList lsSaved; // lines the next save writes
};

TEST(HarvestSettings, ValuesReadAndWrittenBack)
{
    // Bad values differ in what they say: a number out of range, such as StartHr=300, falls back
    // to its default in silence, while a malformed colour turns grey and is reported.
    const TRoundTrip cases[] = {
        {"line",
         "[MainElements]\r\nWhereFmtCodeLineIs=3\r\n",
         [](const TGX512Settings& s) { EXPECT_EQ(s.iWhereFmtCodeLineIs, 3); },
         {},
         {u"WhereFmtCodeLineIs=3"_s}},
        {"scale",
         "[PointPlotting]\r\nScaleFactorx1000 2=2500\r\n",
         [](const TGX512Settings& s) { EXPECT_EQ(s.liScaleFactorx1000[2], 2500); },
         {},
         {u"ScaleFactorx1000 2=2500"_s}},
        {"offset",
         "[PointPlotting]\r\nOffset 4=70000\r\nOffset 5=$FFFF\r\n",
         [](const TGX512Settings& s) {
             // 70000 is above the 16-bit limit of 65535 and gives the default 0; a wrapped value
             // would be 4464.
             EXPECT_EQ(s.wOffset[4], 0);
             // The $ marks hexadecimal, so $FFFF is 65535, and the save keeps that spelling.
             EXPECT_EQ(s.wOffset[5], 65535);
         },
         {},
         {u"Offset 4=0"_s, u"Offset 5=$FFFF"_s}}, // a value that still reads the same stays as written
        {"type",
         "[OtherParamSettings]\r\nDataTypeCode 6=9\r\n",
         [](const TGX512Settings& s) { EXPECT_EQ(s.bDataTypeCode[6], 9); },
         {},
         {u"DataTypeCode 6=9"_s}},
        {"hours",
         "[Times]\r\nStartHr=6\r\nLastHr=20\r\n",
         [](const TGX512Settings& s) {
             EXPECT_EQ(s.bStartHr, 6);
             EXPECT_EQ(s.bLastHr, 20);
         },
         {},
         {u"StartHr=6"_s, u"LastHr=20"_s}},
        {"hour out of range",
         "[Times]\r\nStartHr=300\r\n",
         [](const TGX512Settings& s) { EXPECT_EQ(s.bStartHr, 8); },
         {},
         {u"StartHr=8"_s}},
        {"lower-case colour",
         "[Colors]\r\nPColor 1=ff8000\r\n",
         [](const TGX512Settings& s) { EXPECT_EQ(s.clPColor[1], RGBToColor(0xFF, 0x80, 0x00)); },
         {},
         {u"PColor 1=ff8000"_s}},
        {"short colour",
         "[Colors]\r\nPColor 1=FF80\r\n",
         [](const TGX512Settings& s) { EXPECT_EQ(s.clPColor[1], kGrey); },
         {ksSm + u"Error"_s + ksColourMsgTail + u"1"_s},
         {u"PColor 1=808080"_s}},
        {"static extension",
         "[MainElements]\r\nSaveToStaticExt=.bmp\r\nSaveToStaticFN=/srv/graph\r\n",
         [](const TGX512Settings& s) {
             // An extension of .bmp is replaced by .jpg without a message, and the save writes the
             // replacement.
             EXPECT_EQ(s.sSaveToStaticExt, u".jpg"_s);
             EXPECT_EQ(s.sSaveToStaticFN, u"/srv/graph"_s);
         },
         {},
         {u"SaveToStaticExt=.jpg"_s, u"SaveToStaticFN=/srv/graph"_s}},
        {"quoted texts",
         "[MainElements]\r\nIPAddr='10.1.1.1'\r\n[GraphCaptions]\r\nChannel 1=\" Inside \"\r\n",
         [](const TGX512Settings& s) {
             // Single or double quotes are taken off the value but kept in the file; inside them
             // the outer blanks of " Inside " survive.
             EXPECT_EQ(s.sIPAddr, u"10.1.1.1"_s);
             EXPECT_EQ(s.sChannelCaption[1], u" Inside "_s);
         },
         {},
         {u"IPAddr='10.1.1.1'"_s, u"Channel 1=\" Inside \""_s}},
        {"names in any case",
         "[mainELEMENTS]\r\npage=status.htm\r\n",
         [](const TGX512Settings& s) { EXPECT_EQ(s.sPage, u"status.htm"_s); },
         {},
         {u"[mainELEMENTS]"_s, u"page=status.htm"_s}},
    };
    for (const TRoundTrip& c : cases) {
        SCOPED_TRACE(c.sName);
        // A fresh rig for each case, so that messages and saved lines can't carry over from the
        // one before.
        const auto rig = HarvestWithSettings(c.sIni);
        c.check(rig->core->Settings().file);
        EXPECT_EQ(rig->dialogs->lsMessages, c.lsMessages);
        rig->core->SaveIniFileSettings();
        const QStringList ls = SavedLines(*rig);
        for (const QString& sLine : c.lsSaved)
            EXPECT_TRUE(ls.contains(sLine)) << sLine.toStdString();
    }
}

TEST(HarvestSettings, ColourMessagesNameTheirKey)
{
    const auto rig =
        HarvestWithSettings("[Colors]\r\nPColor 6=12FG89\r\nAColor 0=xyz\r\nAColor 1=12345G\r\n");
    // One message per bad key, PColor before AColor. The specs fail in different ways: 12FG89 and
    // 12345G have six characters but a G, xyz is too short.
    EXPECT_EQ(rig->dialogs->lsMessages, (QStringList{ksSm + u"Error"_s + ksColourMsgTail + u"6"_s,
                                                     ksSm + u"Error 19305b"_s + ksColourMsgTail + u"0"_s,
                                                     ksSm + u"Error 19305c"_s + ksColourMsgTail + u"1"_s}));
    EXPECT_EQ(rig->core->Settings().file.clPColor[6], kGrey);
    EXPECT_EQ(rig->core->Settings().file.clAColor, (std::array<TColor, 2>{kGrey, kGrey}));
}

TEST(HarvestSettings, HowOftenThatIsNoNumberOfItsRangeBecomes3)
{
    // The empty string writes the key with no value, which is reported, unlike a missing key.
    // 65536 is one above the largest 16-bit number.
    for (const char* sBad : {"abc", "0", "", "65536", "-2"}) {
        SCOPED_TRACE(sBad);
        const auto rig =
            HarvestWithSettings(std::string("[MainElements]\r\nHowOftenCrudeControl=") + sBad + "\r\n");
        EXPECT_EQ(rig->dialogs->lsMessages, QStringList{ksHowOftenMsg});
        EXPECT_EQ(rig->core->Settings().wHowOftenCrude, 3);
        // The text is replaced along with the number; otherwise the save would write the bad value
        // back and the next start would complain again.
        EXPECT_EQ(rig->core->Settings().file.sHowOftenCrudeControl, u"3"_s);
        rig->core->SaveIniFileSettings();
        EXPECT_TRUE(SavedLines(*rig).contains(u"HowOftenCrudeControl=3"_s));
    }

    const auto rig = HarvestWithSettings("[MainElements]\r\nHowOftenCrudeControl=x10\r\n");
    EXPECT_TRUE(rig->dialogs->lsMessages.isEmpty());
    // A leading x also marks hexadecimal: x10 is 16, and the text stays as the user wrote it.
    EXPECT_EQ(rig->core->Settings().wHowOftenCrude, 16);
    EXPECT_EQ(rig->core->Settings().file.sHowOftenCrudeControl, u"x10"_s);
}

// A change of the snapshot is what the next save writes, and the close saves it too.
TEST(HarvestSettings, AChangedSnapshotIsSavedAtClose)
{
    const auto rig = HarvestWithSettings("[MainElements]\r\nIPAddr=192.168.1.20\r\n");
    rig->Activate();
    THarvestSettings s = rig->core->Settings();
    s.file.sIPAddr = u"192.168.1.21"_s;
    s.file.bStartHr = 5;
    rig->core->SetSettings(s);
    // No explicit save comes before this, so the changed lines below can only come from the close.
    rig->core->RequestClose();
    const QStringList ls = SavedLines(*rig);
    EXPECT_TRUE(ls.contains(u"IPAddr=192.168.1.21"_s));
    EXPECT_TRUE(ls.contains(u"StartHr=5"_s));
    EXPECT_TRUE(rig->dialogs->lsMessages.isEmpty());
}

TEST(HarvestSettings, ASettingsFileThatCannotBeWrittenIsReportedAndClosingStillEnds)
{
    const std::string sIni = "[MainElements]\r\nIPAddr=192.168.1.20\r\n";
    const auto rig = HarvestWithSettings(sIni);
    rig->Activate();
    bool boClosed = false;
    QObject::connect(rig->core, &THarvest::Closed, [&] { boClosed = true; });
    // Locked after the start, so the read succeeds and just the writes fail. Declared after rig,
    // it is destroyed before the rig.
    const TImmutable locked(rig->SettingsFile());
    GX_SKIP_IF_NOT_MADE(locked);

    THarvestSettings s = rig->core->Settings();
    s.file.sIPAddr = u"192.168.1.21"_s;
    rig->core->SetSettings(s);
    rig->core->SaveIniFileSettings();
    ASSERT_EQ(rig->dialogs->lsMessages.size(), 1);
    const QString sMsg = rig->dialogs->lsMessages.at(0);
    // Only the start is compared, as the reason that follows comes from the failed write.
    EXPECT_TRUE(sMsg.startsWith(u"The settings file "_s + QDir::toNativeSeparators(rig->SettingsFile()) +
                                u" could not be written: "_s))
        << sMsg.toStdString();

    // The close tries to save again, which brings the second message, but the failure must not
    // keep Closed from being emitted.
    rig->core->RequestClose();
    EXPECT_TRUE(boClosed);
    EXPECT_EQ(rig->dialogs->lsMessages.size(), 2);
    EXPECT_EQ(ReadFileBytes(rig->SettingsFile()), sIni);
}

TEST(HarvestSettings, ASettingsFileThatCannotBeReadIsReportedAndKept)
{
    // A folder under the settings file's name makes the read fail even for root, whom file
    // permissions would not stop.
    THarvestRig rig([](TGX512Seams&, const TTempWorkDir& dir) { QDir(dir.Path()).mkdir(u"GX512ini.txt"_s); });
    ASSERT_EQ(rig.dialogs->lsMessages.size(), 1);
    EXPECT_TRUE(rig.dialogs->lsMessages.at(0).startsWith(
        u"The settings file "_s + QDir::toNativeSeparators(rig.SettingsFile()) + u" could not be read: "_s));
    EXPECT_EQ(rig.core->Settings().file.sIPAddr, u"127.0.0.1:8512"_s);
    // The save must fail with a message of its own and leave the folder in place.
    rig.core->SaveIniFileSettings();
    EXPECT_EQ(rig.dialogs->lsMessages.size(), 2);
    EXPECT_TRUE(QFileInfo(rig.SettingsFile()).isDir());
}

TEST(HarvestSettings, ADamagedSettingsFileIsReportedByLineAndNeverWrittenOver)
{
    // The third line lacks its "]". IPAddr stands above it and is used; StartHr=3 stands below it
    // and is ignored, so the hour stays at the default 8.
    const std::string sIni = "[MainElements]\r\nIPAddr=192.168.1.20\r\n[Times\r\n; evening\r\nStartHr=3\r\n";
    const auto rig = HarvestWithSettings(sIni);
    ASSERT_EQ(rig->dialogs->lsMessages.size(), 1);
    EXPECT_EQ(rig->dialogs->lsMessages.at(0),
              u"The settings file "_s + QDir::toNativeSeparators(rig->SettingsFile()) +
                  " is damaged: line 3 is a section line without its closing \"]\". The settings above that "
                  "line are used, all others take their defaults. The program will not overwrite the file: "
                  u"mend it by hand, or remove it to start afresh."_s);
    EXPECT_EQ(rig->core->Settings().file.sIPAddr, u"192.168.1.20"_s);
    EXPECT_EQ(rig->core->Settings().file.bStartHr, 8);

    rig->Activate();
    rig->core->SaveIniFileSettings();
    ASSERT_EQ(rig->dialogs->lsMessages.size(), 2);
    EXPECT_EQ(
        rig->dialogs->lsMessages.at(1),
        u"The settings file "_s + QDir::toNativeSeparators(rig->SettingsFile()) +
            " could not be written: it is damaged (line 3 is a section line without its closing \"]\"), "
            u"and the program will not overwrite it. The settings are not saved."_s);
    // The close goes through the save as well, so the comparison after it covers both attempts,
    // byte for byte.
    rig->core->RequestClose();
    EXPECT_EQ(ReadFileBytes(rig->SettingsFile()), sIni);
}

} // namespace
