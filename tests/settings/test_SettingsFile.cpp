/*
 * Drives the settings reader and writer against real files and compares the results down to single
 * bytes and line order. A typical test puts raw text at the fixture's path, reads it into
 * settings, changes a field, saves, and looks at the bytes that come back. A save builds on the
 * file already there, so what a test wrote or saved earlier decides what the next save gives.
 * Expected files are spelled out by hand here, independent of the writer's own tables. Later tests
 * turn to damaged files and to failures of the system: locked files, a full disk, a folder or a
 * pipe in the file's place.
 */
#include "settings/SettingsFile.h"
#include "tests/common/FileFaults.h"
#include "tests/common/Pixels.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::string_literals;

namespace {

// GoogleTest makes a new fixture object for each test, so each gets its own folder and starts
// without a settings file. A test that never calls WriteIni therefore sees the case of a missing
// file.
class SettingsFile : public testing::Test {
protected:
    QString Path() const { return dir.File(u"GX512ini.txt"_s); }
    void WriteIni(const std::string& sText) { WriteFileBytes(Path(), sText); }
    TSettingsRead Read() const { return ReadSettingsFile(Path()); }
    // Saves over whatever is at the path, so lines from an earlier WriteIni or save carry through
    // into the result. The check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value; after a failed save the test goes on with the bytes found on disk.
    std::string WriteAndLoad(const TGX512Settings& s)
    {
        QString sReason;
        EXPECT_TRUE(boWriteSettingsFile(Path(), s, sReason)) << sReason.toStdString();
        return ReadFileBytes(Path());
    }

    TTempWorkDir dir;
};

// Splits strictly at CR LF: "a\r\n\r\nb\r\n" gives "a", "" and "b", and an empty text gives no
// lines. A lone LF stays inside its line. A last line without CR LF fails the test and is left out
// of the result.
std::vector<std::string> Lines(const std::string& sCrLfText)
{
    std::vector<std::string> ls;
    std::size_t i = 0;
    while (i < sCrLfText.size()) {
        const std::size_t j = sCrLfText.find("\r\n", i);
        EXPECT_NE(j, std::string::npos) << "last line without CR LF";
        // The loop must end here: npos + 2 wraps round to 1, so the scan would start again near
        // the front of the text.
        if (j == std::string::npos)
            break;
        ls.push_back(sCrLfText.substr(i, j - i));
        i = j + 2;
    }
    return ls;
}

// Keeps file order and repeated headers, so that tests can check where a section stands and count
// how often it occurs. A header must start at the line's first character to be listed.
std::vector<std::string> Sections(const std::vector<std::string>& ls)
{
    std::vector<std::string> lsSections;
    for (const std::string& s : ls)
        if (!s.empty() && s.front() == '[')
            lsSections.push_back(s);
    return lsSections;
}

// Compares whole lines with regard to case and gives the first match. The signed result leaves
// room for -1 when the line is absent.
std::ptrdiff_t iIndexOf(const std::vector<std::string>& ls, const std::string& s)
{
    const auto it = std::find(ls.begin(), ls.end(), s);
    return it == ls.end() ? -1 : it - ls.begin();
}

// The whole file that the defaults make when no file exists yet (two blank lines
// between sections).
std::string sDefaultFile()
{
    // Written with bare LF for legibility and expanded below. PColor 5 to 7, InfoURL,
    // MetricsAddress and MetricsPort are absent because a save of the defaults does not write
    // them, so a key added to the writer's table must be added here too, at its place in the
    // order.
    std::string s = "[MainElements]\nIPAddr=127.0.0.1:8512\nWhatSourceIs=(Your notes here)\nPage=index.htm\n"
                    "SaveTo=tmpGX512\nSaveToStaticFN=tmp\nSaveToStaticExt=.jpg\nExtension=.jpg\n"
                    "CodeForTypeOfDataSource=1\nHowOftenCrudeControl=3\nWhereFmtCodeLineIs=8\n\n\n"
                    "[WindowPosnAndSize]\nMainLeft=10\nMainTop=10\nMainWidth=700\nMainHeight=480\n"
                    "ReadingsLeft=660\nReadingsTop=150\nReadingsWidth=320\nReadingsHeight=240\n"
                    "GraphLeft=216\nGraphTop=400\nGraphHeight=248\n\n\n"
                    "[Times]\nStartHr=8\nLastHr=18\n\n\n[PointPlotting]\n";
    // The counter is a character so that it can be appended to the string as it stands. The two
    // keys alternate: Offset 0, ScaleFactorx1000 0, Offset 1 and so on, unlike a list of all
    // offsets followed by all factors.
    for (char n = '0'; n <= '7'; ++n)
        s += std::string("Offset ") + n + "=0\nScaleFactorx1000 " + n + "=1000\n";
    s += "\n\n[OtherParamSettings]\n";
    for (char n = '0'; n <= '7'; ++n)
        s += std::string("DataTypeCode ") + n + "=1\n";
    s += "PublishPage=0\n";
    s += "\n\n[Colors]\nPColor 0=CCA300\nPColor 1=00C000\nPColor 2=CCCC00\nPColor 3=0000FF\nPColor 4=00FF00\n"
         "AColor 0=000000\nAColor 1=FF0000\n\n\n"
         "[GraphCaptions]\nChannel 0=60 deg F\nChannel 1=Tture on P0\n"
         "Channel 2=70 deg F\nChannel 3=Tture on P1\n";
    // Each LF becomes CR LF. The text must hold no CR of its own, or that line would end in CR CR
    // LF.
    std::string sCrLf;
    for (char c : s)
        sCrLf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return sCrLf;
}

// A missing file is no error: the read gives the defaults with an empty reason and no colour
// flags, and the first save then creates the file with its complete layout.
TEST_F(SettingsFile, MissingFileReadsAsDefaultsAndIsWrittenWhole)
{
    const TSettingsRead r = Read();
    EXPECT_TRUE(r.sReadError.isEmpty());
    EXPECT_EQ(r.settings, TGX512Settings{});
    EXPECT_EQ(r.bPColorErr, (std::array<std::uint8_t, 8>{}));
    EXPECT_EQ(r.bAColorErr, (std::array<std::uint8_t, 2>{}));
    EXPECT_EQ(r.settings.sIPAddr, u"127.0.0.1:8512"_s);

    EXPECT_EQ(WriteAndLoad(r.settings), sDefaultFile());
}

// A file as a user's program left it: every key with a value of its own, the keys that are
// only read, a comment and a section of the user's. A save of what was read from it gives
// the same bytes, and every key lands in its own field.
std::string sFullSampleFile()
{
    // Values differ from the defaults and, within a group, from each other, so a key that lands in
    // a neighbour's field shows up in the comparison. The comment in the middle of a section and
    // the user's section at the end must come through the save in place.
    std::string s = "[MainElements]\nIPAddr=192.168.1.20:80\nWhatSourceIs=Greenhouse, north wall\n"
                    "Page=data.htm\nSaveTo=harvest\nSaveToStaticFN=/srv/www/gx/graph\nSaveToStaticExt=.png\n"
                    "Extension=.jpeg\nCodeForTypeOfDataSource=2\nHowOftenCrudeControl=10\n\n"
                    "; the line of the format code, counting from 1\nWhereFmtCodeLineIs=9\n"
                    "InfoURL=https://gx.example.net/docs/\n\n\n"
                    "[WindowPosnAndSize]\nMainLeft=-8\nMainTop=31\nMainWidth=812\nMainHeight=500\n"
                    "ReadingsLeft=830\nReadingsTop=40\nReadingsWidth=564\nReadingsHeight=421\n"
                    "GraphLeft=20\nGraphTop=560\nGraphHeight=261\n\n\n"
                    "[Times]\nStartHr=6\nLastHr=20\n\n\n[PointPlotting]\n";
    // With n = '0' this gives Offset 0=10 and ScaleFactorx1000 0=-150; with n = '7' it gives
    // Offset 7=80 and ScaleFactorx1000 7=-157. The loop that fills the expected settings in the
    // test below uses the same formulas as numbers, so the two must change together.
    for (char n = '0'; n <= '7'; ++n)
        s += std::string("Offset ") + n + "=" + char(n + 1) + "0\nScaleFactorx1000 " + n + "=-15" + n + "\n";
    s += "\n\n[OtherParamSettings]\n";
    for (char n = '0'; n <= '7'; ++n)
        s += std::string("DataTypeCode ") + n + "=2" + n + "\n";
    s += "PublishPage=1\nMetricsAddress=127.0.0.2\nMetricsPort=9512\n";
    // PColor 5 to 7 stand after the AColor keys, so the save must also keep an order that is not
    // by number. The literal is broken after \xB0 because a hex escape takes in as many hex digits
    // as follow, and the C would count as one.
    s += "\n\n[Colors]\nPColor 0=010203\nPColor 1=111213\nPColor 2=212223\nPColor 3=313233\nPColor 4=414243\n"
         "AColor 0=A1A2A3\nAColor 1=B1B2B3\nPColor 5=515253\nPColor 6=616263\nPColor 7=717273\n\n\n"
         "[GraphCaptions]\nChannel 0=Soil\nChannel 1=\"  padded  \"\nChannel 2=Air\nChannel 3=Grad \xC2\xB0"
         "C\n\n\n"
         "; the user's own\n[Notes]\nOwner=Sam\n";
    std::string sCrLf;
    for (char c : s)
        sCrLf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return sCrLf;
}

TEST_F(SettingsFile, AFullFileReadsIntoEveryFieldAndASaveGivesItsBytesBack)
{
    TGX512Settings e;
    e.sIPAddr = u"192.168.1.20:80"_s;
    e.sWhatSourceIs = u"Greenhouse, north wall"_s;
    e.sPage = u"data.htm"_s;
    e.sSaveTo = u"harvest"_s;
    e.sSaveToStaticFN = u"/srv/www/gx/graph"_s;
    e.sSaveToStaticExt = u".png"_s;
    e.sExtension = u".jpeg"_s;
    e.sCodeForTypeOfDataSource = u"2"_s;
    e.sHowOftenCrudeControl = u"10"_s;
    e.iWhereFmtCodeLineIs = 9;
    e.sInfoURL = u"https://gx.example.net/docs/"_s;
    e.iMainLeft = -8;
    e.iMainTop = 31;
    e.iMainWidth = 812;
    e.iMainHeight = 500;
    e.iReadingsLeft = 830;
    e.iReadingsTop = 40;
    e.iReadingsWidth = 564;
    e.iReadingsHeight = 421;
    e.iGraphLeft = 20;
    e.iGraphTop = 560;
    e.iGraphHeight = 261;
    e.bStartHr = 6;
    e.bLastHr = 20;
    // Mirrors the loops in the sample file: for n = 2 the offset is 30, the factor -152, the type
    // code 22 and the colour 212223.
    for (int n = 0; n < 8; ++n) {
        e.wOffset[n] = std::uint16_t(10 * (n + 1));
        e.liScaleFactorx1000[n] = -150 - n;
        e.bDataTypeCode[n] = std::uint8_t(20 + n);
        e.clPColor[n] =
            RGBToColor(std::uint8_t(0x10 * n + 1), std::uint8_t(0x10 * n + 2), std::uint8_t(0x10 * n + 3));
    }
    e.boPublishPage = true;
    e.sMetricsAddress = u"127.0.0.2"_s;
    e.wMetricsPort = 9512;
    e.clAColor = {RGBToColor(0xA1, 0xA2, 0xA3), RGBToColor(0xB1, 0xB2, 0xB3)};
    // In the file the second caption stands in double quotes. They are taken off on reading and
    // the blanks inside them stay.
    e.sChannelCaption = {u"Soil"_s, u"  padded  "_s, u"Air"_s, QString::fromUtf8("Grad \u00B0C")};

    const std::string sFile = sFullSampleFile();
    WriteIni(sFile);
    const TSettingsRead r = Read();
    EXPECT_TRUE(r.sReadError.isEmpty());
    EXPECT_TRUE(r.sDamage.isEmpty());
    EXPECT_EQ(r.bPColorErr, (std::array<std::uint8_t, 8>{}));
    EXPECT_EQ(r.bAColorErr, (std::array<std::uint8_t, 2>{}));
    EXPECT_EQ(r.settings, e);

    // No value changed since the read, so no line may be rewritten, not even to normalise the
    // quotes round "  padded  " or to drop the keys that are only read.
    EXPECT_EQ(WriteAndLoad(r.settings), sFile);
}

// The save goes through the program's atomic writer: a new file takes the name, so a
// second name (hard link) of the old file still holds the old bytes, and no temporary
// file is left beside it.
TEST_F(SettingsFile, ASaveReplacesTheFileWholeUnderItsName)
{
    WriteIni("[Times]\r\nStartHr=5\r\n");
    // Both names now lead to the same file on disk. Writing in place would change the bytes seen
    // through either of them, which is what tells it apart from a replacement by rename.
    ASSERT_EQ(
        ::link(QFile::encodeName(Path()).constData(), QFile::encodeName(dir.File(u"old"_s)).constData()), 0);
    TGX512Settings s;
    s.bStartHr = 6;
    // Index 1 is the line after [Times], since that section already opens the file and the
    // sections it lacks are added behind it.
    EXPECT_EQ(Lines(WriteAndLoad(s))[1], "StartHr=6");
    EXPECT_EQ(ReadFileBytes(dir.File(u"old"_s)), "[Times]\r\nStartHr=5\r\n");
    // Hidden files are included so that a temporary file whose name starts with a dot would be
    // seen as well.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{u"GX512ini.txt"_s, u"old"_s}));
}

TEST_F(SettingsFile, TheInformationAddressIsReadTrimmedAndNeverWritten)
{
    EXPECT_EQ(TGX512Settings{}.sInfoURL, u""_s);
    // After the quotes are removed the blanks inside them go too, unlike a caption, which keeps
    // them. The key is in lower case to show that its name matches without regard to case.
    WriteIni("[MainElements]\r\ninfourl=\"  https://gx.example.net/  \"\r\n");
    const TSettingsRead r = Read();
    EXPECT_EQ(r.settings.sInfoURL, u"https://gx.example.net/"_s);
    TGX512Settings s = r.settings;
    s.sInfoURL = u"https://elsewhere.example.net/"_s;
    EXPECT_EQ(Lines(WriteAndLoad(s))[1], "infourl=\"  https://gx.example.net/  \""); // as the user left it
    // Saving the defaults, whose address is empty, neither clears nor removes the user's line. The
    // file is the default one plus that single line, hence the one extra in the count.
    EXPECT_EQ(Lines(WriteAndLoad(TGX512Settings{})).size(), Lines(sDefaultFile()).size() + 1);
}

TEST_F(SettingsFile, EveryWrittenValueReadsBack)
{
    TGX512Settings s;
    s.sIPAddr = u"192.168.1.20"_s;
    s.sWhatSourceIs = u"  blanks around  "_s;
    // Reading strips one matching pair of quotes, so this text and the next come back whole only
    // if the file holds them in a further pair.
    s.sPage = u"\"quoted\""_s;
    s.sSaveTo = u"'single'"_s;
    // An empty text must be read back as empty and not replaced by the default ".jpg": a key
    // without a value is not the same as a missing key.
    s.sExtension = u""_s;
    s.sCodeForTypeOfDataSource = u"7"_s;
    s.sSaveToStaticFN = u"/var/www/html/graph"_s;
    s.sSaveToStaticExt = u".png"_s;
    // This field is text, so the file layer stores it without judging whether it is a number.
    s.sHowOftenCrudeControl = u"not a number"_s;
    s.iWhereFmtCodeLineIs = 255;
    s.bStartHr = 0;
    s.bLastHr = 255;
    s.iMainLeft = -30;
    s.iMainTop = 2000;
    s.iMainWidth = 1;
    s.iMainHeight = 2147483647;
    s.iReadingsLeft = 1;
    s.iReadingsTop = 2;
    s.iReadingsWidth = 3;
    s.iReadingsHeight = 4;
    s.iGraphLeft = 5;
    s.iGraphTop = 6;
    s.iGraphHeight = 7;
    for (int n = 0; n < 8; ++n) {
        // These run from 65535 down to 65528, the top of the 16-bit range. The factors below run
        // from -2147483647 to -2147483640, near the bottom of the 32-bit range. The type codes
        // pass the top of a byte: 250 to 255, then 0 and 1 by the cast.
        s.wOffset[n] = std::uint16_t(65535 - n);
        s.liScaleFactorx1000[n] = -2147483647 + n;
        s.bDataTypeCode[n] = std::uint8_t(250 + n);
        s.clPColor[n] = RGBToColor(std::uint8_t(n), 0xAB, 0xCD);
    }
    s.clAColor = {RGBToColor(1, 2, 3), RGBToColor(0xFE, 0xDC, 0xBA)};
    // The captions test characters with a meaning in the file: "a=b" must be split at the key's
    // own "=" and not at the later one, and a leading ";" in a value must not turn it into a
    // comment. The first is text outside ASCII.
    s.sChannelCaption = {QString::fromUtf8("Grad \u00B0C"), u""_s, u"a=b"_s, u"; not a comment"_s};
    s.boPublishPage = true;
    WriteAndLoad(s);

    TGX512Settings sExpected = s;
    // The save leaves out the colours from kPColorsWritten on, and the file did not exist before,
    // so reading finds no such keys and gives their defaults.
    for (int n = kPColorsWritten; n < 8; ++n)
        sExpected.clPColor[n] = TGX512Settings{}.clPColor[n]; // never written
    const TSettingsRead r = Read();
    EXPECT_EQ(r.settings, sExpected);
    EXPECT_EQ(r.bPColorErr, (std::array<std::uint8_t, 8>{}));
}

// One row is a file with a single key and the value expected in one field. The getter widens that
// field to 64 bits, so that bytes, 16-bit and 32-bit fields fit in one table and compare without
// loss of sign.
struct TIntegerCase {
    const char* sSection;
    const char* sKey;
    const char* sValue;
    std::function<std::int64_t(const TGX512Settings&)> get;
    std::int64_t liExpected;
};

TEST_F(SettingsFile, IntegersFollowTheIntegerTextRulesAndTheirFieldsRange)
{
    auto where = [](const TGX512Settings& s) { return std::int64_t(s.iWhereFmtCodeLineIs); };
    auto startHr = [](const TGX512Settings& s) { return std::int64_t(s.bStartHr); };
    auto lastHr = [](const TGX512Settings& s) { return std::int64_t(s.bLastHr); };
    auto offset3 = [](const TGX512Settings& s) { return std::int64_t(s.wOffset[3]); };
    auto scale2 = [](const TGX512Settings& s) { return std::int64_t(s.liScaleFactorx1000[2]); };
    auto type7 = [](const TGX512Settings& s) { return std::int64_t(s.bDataTypeCode[7]); };
    auto mainLeft = [](const TGX512Settings& s) { return std::int64_t(s.iMainLeft); };
    // A value outside its field's range, or one that is not a whole number, gives the default and
    // is not clamped or wrapped: 256 for StartHr gives 8, not 255 or 0, and -1 for an offset gives
    // 0, not 65535. "$0A" is read as hexadecimal 10 and "%101" as binary 5. Quotes come off before
    // the number is read, so "'5'" is 5. The lower limit depends on the field: LastHr accepts 0
    // but WhereFmtCodeLineIs does not.
    const TIntegerCase cases[] = {
        {"MainElements", "WhereFmtCodeLineIs", "3", where, 3},
        {"MainElements", "WhereFmtCodeLineIs", "255", where, 255},
        {"MainElements", "WhereFmtCodeLineIs", "0", where, 8},
        {"MainElements", "WhereFmtCodeLineIs", "256", where, 8},
        {"MainElements", "WhereFmtCodeLineIs", "abc", where, 8},
        {"MainElements", "WhereFmtCodeLineIs", "", where, 8},
        {"MainElements", "WhereFmtCodeLineIs", "7x", where, 8},
        {"MainElements", "WhereFmtCodeLineIs", "$0A", where, 10},
        {"MainElements", "WhereFmtCodeLineIs", "'5'", where, 5},
        {"Times", "StartHr", "255", startHr, 255},
        {"Times", "StartHr", "256", startHr, 8},
        {"Times", "StartHr", "-1", startHr, 8},
        {"Times", "LastHr", "0", lastHr, 0},
        {"PointPlotting", "Offset 3", "65535", offset3, 65535},
        {"PointPlotting", "Offset 3", "65536", offset3, 0},
        {"PointPlotting", "Offset 3", "-1", offset3, 0},
        {"PointPlotting", "ScaleFactorx1000 2", "2500", scale2, 2500},
        {"PointPlotting", "ScaleFactorx1000 2", "-500", scale2, -500},
        {"PointPlotting", "ScaleFactorx1000 2", "2147483648", scale2, 1000},
        {"OtherParamSettings", "DataTypeCode 7", "300", type7, 1},
        {"OtherParamSettings", "DataTypeCode 7", "%101", type7, 5},
        {"WindowPosnAndSize", "MainLeft", "-20", mainLeft, -20},
        {"WindowPosnAndSize", "MainLeft", "1.5", mainLeft, 10},
    };
    for (const TIntegerCase& c : cases) {
        // Each row overwrites the file, so no value is left over from the row before.
        WriteIni(std::string("[") + c.sSection + "]\r\n" + c.sKey + "=" + c.sValue + "\r\n");
        EXPECT_EQ(c.get(Read().settings), c.liExpected) << c.sKey << "=" << c.sValue;
    }
}

TEST_F(SettingsFile, TextInMatchingQuotesIsReadWithoutThem)
{
    // One outer pair is removed, and only if both ends are the same kind of quote: "a"b" keeps its
    // inner quote, and mixed or one-sided quotes stay. A lone quote is not its own partner, so it
    // needs two characters to make a pair. An empty value gives empty text, not the field's
    // default.
    const std::pair<const char*, const char*> cases[] = {
        {"\"abc\"", "abc"},
        {"'abc'", "abc"},
        {"\"abc'", "\"abc'"},
        {"\"", "\""},
        {"\"\"", ""},
        {"''", ""},
        {"\"a\"b\"", "a\"b"},
        {"x\"y\"", "x\"y\""},
        {"", ""},
        {"\" padded \"", " padded "},
    };
    for (const auto& [sInFile, sRead] : cases) {
        WriteIni(std::string("[MainElements]\nWhatSourceIs=") + sInFile + "\n");
        EXPECT_EQ(Read().settings.sWhatSourceIs, QString::fromUtf8(sRead)) << sInFile;
    }
}

TEST_F(SettingsFile, TextInASingleByteCodePageIsReadAsLatin1)
{
    // The byte B0 followed by F is not valid UTF-8, so the text is taken as Latin-1, where B0 is
    // the degree sign. The literal is split because F would otherwise join the hex escape.
    WriteIni("[MainElements]\r\nWhatSourceIs=Grad \xB0"
             "F\r\n");
    EXPECT_EQ(Read().settings.sWhatSourceIs, QString::fromUtf8("Grad \u00B0F"));
}

TEST_F(SettingsFile, NamesMatchWithoutRegardToCaseAndKeepTheirCase)
{
    WriteIni("[mainelements]\r\nipaddr=10.0.0.9\r\n[COLORS]\r\npcolor 1=ff8000\r\n");
    TSettingsRead r = Read();
    EXPECT_EQ(r.settings.sIPAddr, u"10.0.0.9"_s);
    EXPECT_EQ(r.settings.clPColor[1], RGBToColor(0xFF, 0x80, 0x00));

    r.settings.sIPAddr = u"10.0.0.10"_s;
    const std::vector<std::string> ls = Lines(WriteAndLoad(r.settings));
    // The changed value is written under the name as the file spells it. The checks below make
    // sure that no second key or section appears in the program's own spelling, which would leave
    // the file with two values for one setting.
    EXPECT_NE(iIndexOf(ls, "ipaddr=10.0.0.10"), -1);
    EXPECT_NE(iIndexOf(ls, "pcolor 1=ff8000"), -1); // unchanged: as written
    EXPECT_EQ(iIndexOf(ls, "IPAddr=10.0.0.10"), -1);
    const std::vector<std::string> lsSections = Sections(ls);
    EXPECT_EQ(lsSections.front(), "[mainelements]");
    EXPECT_EQ(std::count(lsSections.begin(), lsSections.end(), "[COLORS]"), 1);
    EXPECT_EQ(std::count(lsSections.begin(), lsSections.end(), "[Colors]"), 0);
}

TEST_F(SettingsFile, WhatTheProgramDoesNotWriteSurvivesInPlace)
{
    // The sample mixes in what a save must leave alone: opening comments, an unknown key between
    // two known ones, an unknown section, a colour that is read but not written, and a closing
    // comment.
    WriteIni("; Settings for the lab device\r\n"
             "; kept by hand\r\n"
             "\r\n"
             "[MainElements]\r\n"
             "; the device\r\n"
             "IPAddr=192.168.1.20\r\n"
             "MyOwnKey=Keep Me\r\n"
             "WhereFmtCodeLineIs=3\r\n"
             "\r\n"
             "[My Section]\r\n"
             "; why this is here\r\n"
             "Some Key=some value\r\n"
             "\r\n"
             "[colors]\r\n"
             "PColor 5=123456\r\n"
             "; end notes\r\n");
    const std::vector<std::string> ls = Lines(WriteAndLoad(Read().settings));

    // Sections already in the file keep their order; the missing ones follow in the table's order.
    // "[colors]" counts as the colour section, so no "[Colors]" is added.
    EXPECT_EQ(Sections(ls), (std::vector<std::string>{"[MainElements]", "[My Section]", "[colors]",
                                                      "[WindowPosnAndSize]", "[Times]", "[PointPlotting]",
                                                      "[OtherParamSettings]", "[GraphCaptions]"}));
    EXPECT_EQ(ls.at(0), "; Settings for the lab device");
    EXPECT_EQ(ls.at(1), "; kept by hand");
    const auto iIpAddr = iIndexOf(ls, "IPAddr=192.168.1.20");
    const auto iOwn = iIndexOf(ls, "MyOwnKey=Keep Me");
    const auto iWhere = iIndexOf(ls, "WhereFmtCodeLineIs=3");
    EXPECT_LT(iIndexOf(ls, "; the device"), iIpAddr);
    EXPECT_LT(iIpAddr, iOwn);
    EXPECT_LT(iOwn, iWhere);
    EXPECT_LT(iIndexOf(ls, "[My Section]"), iIndexOf(ls, "; why this is here"));
    EXPECT_LT(iIndexOf(ls, "; why this is here"), iIndexOf(ls, "Some Key=some value"));
    EXPECT_NE(iIndexOf(ls, "PColor 5=123456"), -1);
    // The closing comment stays last, so the added sections go in front of it and not at the very
    // end of the file.
    EXPECT_EQ(ls.back(), "; end notes");

    // A second save changes nothing.
    const std::string sFirst = ReadFileBytes(Path());
    EXPECT_EQ(WriteAndLoad(Read().settings), sFirst);
}

// A file kept by hand: a save rewrites the lines whose values changed and adds the keys it
// lacked, in the table's order after the last key of their section; every other byte
// stays, its comments, blank lines, blanks, unknown keys and sections and line ends.
TEST_F(SettingsFile, ASaveKeepsAHandEditedFileAsWritten)
{
    // The oddities are deliberate: blanks at line ends, an indented comment, blanks round "=", a
    // section line ending in LF alone, and Channel 3 without the three captions before it. An
    // editor that trims trailing blanks would not harm the literals, since the blanks stand before
    // the escapes.
    std::string sFile = "; Settings for the lab device  \r\n"
                        "\r\n"
                        "[MainElements]\r\n"
                        "IPAddr=192.168.1.20\r\n"
                        "  ; the device's page   \r\n"
                        "Page = index.htm\r\n"
                        "UnknownKey=keep me  \r\n"
                        "WhatSourceIs=lab\r\n"
                        "\r\n"
                        "\r\n"
                        "; before times\r\n"
                        "[Times]\r\n"
                        "StartHr= 7 \r\n"
                        "LastHr=18\r\n"
                        "\r\n"
                        "[My Own]\n" // a line end of another kind
                        "x=1\r\n"
                        "[GraphCaptions]\r\n"
                        "Channel 3=  spaced  \r\n"
                        "\r\n"
                        "; end notes\r\n";
    WriteIni(sFile);
    TSettingsRead r = Read();
    EXPECT_EQ(r.settings.sChannelCaption[3], u"  spaced  "_s); // exactly as written
    // The blank before "=" does not belong to the key's name, but the one after it belongs to the
    // text. A number, as in "StartHr= 7 ", is read without regard to such blanks.
    EXPECT_EQ(r.settings.sPage, u" index.htm"_s);
    EXPECT_EQ(r.settings.bStartHr, 7);
    r.settings.sWhatSourceIs = u"greenhouse"_s;
    r.settings.bLastHr = 20;
    const std::string sSaved = WriteAndLoad(r.settings);

    std::string sExpected = sFile;
    // Replaces the first match. A failed ASSERT leaves just this lambda, not the test, so the
    // final comparison still runs and shows the difference.
    const auto replace = [&sExpected](const std::string& sOld, const std::string& sNew) {
        const std::size_t i = sExpected.find(sOld);
        ASSERT_NE(i, std::string::npos) << sOld;
        sExpected.replace(i, sOld.size(), sNew);
    };
    // WhatSourceIs is the section's last key, so the seven missing keys follow it directly, ahead
    // of the blank lines and the comment before [Times]. IPAddr and Page are present already and
    // are not added again.
    replace(
        "WhatSourceIs=lab\r\n",
        "WhatSourceIs=greenhouse\r\nSaveTo=tmpGX512\r\nSaveToStaticFN=tmp\r\nSaveToStaticExt=.jpg\r\n"
        "Extension=.jpg\r\nCodeForTypeOfDataSource=1\r\nHowOftenCrudeControl=3\r\nWhereFmtCodeLineIs=8\r\n");
    replace("LastHr=18\r\n", "LastHr=20\r\n");
    // Four sections are missing, since [Times] and [GraphCaptions] exist. Each new one is set off
    // by two blank lines, as in a file written from nothing.
    std::string sRest = "\r\n\r\n[WindowPosnAndSize]\r\nMainLeft=10\r\nMainTop=10\r\nMainWidth=700\r\n"
                        "MainHeight=480\r\nReadingsLeft=660\r\nReadingsTop=150\r\nReadingsWidth=320\r\n"
                        "ReadingsHeight=240\r\nGraphLeft=216\r\nGraphTop=400\r\nGraphHeight=248\r\n"
                        "\r\n\r\n[PointPlotting]\r\n";
    for (char n = '0'; n <= '7'; ++n)
        sRest += std::string("Offset ") + n + "=0\r\nScaleFactorx1000 " + n + "=1000\r\n";
    sRest += "\r\n\r\n[OtherParamSettings]\r\n";
    for (char n = '0'; n <= '7'; ++n)
        sRest += std::string("DataTypeCode ") + n + "=1\r\n";
    sRest += "PublishPage=0\r\n\r\n\r\n[Colors]\r\nPColor 0=CCA300\r\nPColor 1=00C000\r\nPColor 2=CCCC00\r\n"
             "PColor 3=0000FF\r\nPColor 4=00FF00\r\nAColor 0=000000\r\nAColor 1=FF0000\r\n";
    // Channel 0 to 2 come after Channel 3, because missing keys are added behind the section's
    // last key and not sorted in among those present. This is also the file's last section, so the
    // new sections follow here, before the blank line and the closing comment.
    replace("Channel 3=  spaced  \r\n",
            "Channel 3=  spaced  \r\nChannel 0=60 deg F\r\nChannel 1=Tture on P0\r\nChannel 2=70 deg F\r\n" +
                sRest);
    EXPECT_EQ(sSaved, sExpected);

    // A value changed back and forth: the file is as it was after the first save.
    EXPECT_EQ(WriteAndLoad(Read().settings), sExpected);
}

// A file with LF line ends keeps them, and its new lines take them too.
TEST_F(SettingsFile, AFileOfLfLinesStaysOneAndItsTextsReadAsWritten)
{
    WriteIni("[MainElements]\nIPAddr=10.0.0.1\n[GraphCaptions]\nChannel 0=\"  quoted  \"\n");
    TSettingsRead r = Read();
    EXPECT_EQ(r.settings.sChannelCaption[0], u"  quoted  "_s);
    r.settings.sChannelCaption[1] = u" lead"_s;
    const std::string sSaved = WriteAndLoad(r.settings);
    // This covers the sections that the save adds as well as the lines that were there.
    EXPECT_EQ(sSaved.find('\r'), std::string::npos) << sSaved;
    // The new caption is quoted so that its leading blank is plain in the file, while the line of
    // Channel 0 is left as it was.
    EXPECT_NE(sSaved.find("\nChannel 0=\"  quoted  \"\nChannel 1=\" lead\"\n"), std::string::npos) << sSaved;
    EXPECT_EQ(Read().settings.sChannelCaption[1], u" lead"_s);
}

// The file may hold a user name and password in its address: only its owner may read it,
// whatever the umask and whatever its mode was.
TEST_F(SettingsFile, IsWrittenForItsOwnerAlone)
{
    // Under this mask a file created in the ordinary way with mode 0666 would come out as 0644, so
    // 0600 can only come from the writer's own choice of mode.
    const mode_t old = ::umask(022);
    // The mask belongs to the whole process. The destructor puts it back even when the ASSERT
    // below ends the test early, so later tests are not affected.
    struct TRestore {
        mode_t m;
        ~TRestore() { ::umask(m); }
    } restore{old};
    const auto mode = [this] {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(Path()).constData(), &st), 0);
        // The file type bits are masked off, leaving the permission bits to compare with 0600.
        return st.st_mode & 07777;
    };
    TGX512Settings s;
    s.sIPAddr = u"admin:secret@10.0.0.1"_s;
    WriteAndLoad(s);
    EXPECT_EQ(mode(), 0600u);
    // Loosens the mode of the existing file, so a save that copied the old file's mode to the new
    // one would fail the next check.
    ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), 0644), 0);
    WriteAndLoad(s);
    EXPECT_EQ(mode(), 0600u);
}

TEST_F(SettingsFile, ColourErrorsAreReportedPerKeyWithTheGreyColour)
{
    WriteIni("[Colors]\nPColor 1=FF80\nPColor 6=12FG89\nAColor 0=GG0000\nAColor 1=\n");
    const TSettingsRead r = Read();
    // The arrays are indexed by the key's number. Here 1 marks a text of the wrong length, "FF80"
    // and the empty one, and 2 a text of six characters with one that is not a hex digit, such as
    // the G in "12FG89".
    EXPECT_EQ(r.bPColorErr, (std::array<std::uint8_t, 8>{0, 1, 0, 0, 0, 0, 2, 0}));
    EXPECT_EQ(r.bAColorErr, (std::array<std::uint8_t, 2>{2, 1}));
    EXPECT_EQ(r.settings.clPColor[1], kGrey);
    EXPECT_EQ(r.settings.clPColor[6], kGrey);
    EXPECT_EQ(r.settings.clAColor[0], kGrey);
    EXPECT_EQ(r.settings.clAColor[1], kGrey);
    // A key that is absent is not an error: it keeps its default colour and its flag stays 0,
    // unlike a key present with an empty value.
    EXPECT_EQ(r.settings.clPColor[0], TGX512Settings{}.clPColor[0]);
}

TEST_F(SettingsFile, LineBreaksInATextAreWrittenAsSpaces)
{
    TGX512Settings s;
    // Written as it stands, this text would open a section of its own and put an IPAddr line in
    // the file. CR and LF each become one space, so the CR LF before "[Evil]" leaves two.
    s.sWhatSourceIs = u"one\ntwo\r\n[Evil]\nIPAddr=1.2.3.4"_s;
    WriteAndLoad(s);
    const TSettingsRead r = Read();
    EXPECT_EQ(r.settings.sWhatSourceIs, u"one two  [Evil] IPAddr=1.2.3.4"_s);
    EXPECT_EQ(r.settings.sIPAddr, u"127.0.0.1:8512"_s);
}

TEST_F(SettingsFile, AnUnwritableFileOrFolderIsReportedAndLeftAsItWas)
{
    for (const bool boFolder : {false, true}) {
        SCOPED_TRACE(boFolder ? "folder" : "file");
        WriteIni("[MainElements]\r\nIPAddr=old\r\n");
        TGX512Settings s;
        s.sIPAddr = u"new"_s;
        QString sReason;
        {
            // The lock covers the save and nothing else: the inner block ends its life before the
            // file is checked, the next round writes it again and the folder is removed. A locked
            // file cannot be replaced by a rename, and a locked folder takes no new files.
            const TImmutable locked(boFolder ? dir.Path() : Path());
            GX_SKIP_IF_NOT_MADE(locked);
            EXPECT_FALSE(boWriteSettingsFile(Path(), s, sReason));
        }
        EXPECT_FALSE(sReason.isEmpty());
        EXPECT_EQ(ReadFileBytes(Path()), "[MainElements]\r\nIPAddr=old\r\n");
        EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files),
                  QStringList{u"GX512ini.txt"_s}); // no temporary left
    }
}

TEST_F(SettingsFile, AnUnreadableFileIsReportedAndNotWrittenOver)
{
    // A folder in the file's place cannot be read as a file even by root, whom permission bits
    // would not stop.
    ASSERT_TRUE(QDir(dir.Path()).mkdir(u"GX512ini.txt"_s));
    const TSettingsRead r = Read();
    EXPECT_FALSE(r.sReadError.isEmpty());
    EXPECT_EQ(r.settings, TGX512Settings{});

    QString sReason;
    // A save needs the old lines in order to keep them, so it must refuse when it cannot read
    // them, instead of writing a file that lacks them.
    EXPECT_FALSE(boWriteSettingsFile(Path(), r.settings, sReason));
    EXPECT_TRUE(sReason.contains(u"could not be read"_s)) << sReason.toStdString();
    EXPECT_TRUE(QFileInfo(Path()).isDir());
}

TEST_F(SettingsFile, AFullDiskKeepsTheFileByteForByteAndSaysWhy)
{
    TSmallTmpfs disk(64 * 1024);
    GX_SKIP_IF_NOT_MADE(disk);
    const QString sPath = disk.File(u"GX512ini.txt"_s);
    const std::string sOld = "; the lab's own notes\r\n[Lab Device]\r\nSerial=GX-0042\r\nRoom=basement\r\n"
                             "[MainElements]\r\nIPAddr=192.168.1.20\r\nWhereFmtCodeLineIs=3\r\n";
    // The file must be written before the disk is filled. The save then has to find room for a new
    // file that is longer than the old one, as most keys are missing from it.
    WriteFileBytes(sPath, sOld);
    disk.Fill();
    QString sReason;
    EXPECT_FALSE(boWriteSettingsFile(sPath, ReadSettingsFile(sPath).settings, sReason));
    EXPECT_FALSE(sReason.isEmpty());
    EXPECT_EQ(ReadFileBytes(sPath), sOld);
}

// Files that cannot be read back as they stand, and the line that each names.
struct TDamagedCase {
    // The label becomes part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores. The text is a std::string because one case holds a NUL
    // byte, at which a plain C string would end.
    const char* sLabel;
    std::string sText;
    const char* sDamage;     // what the reader reports
    const char* sIPAddrRead; // the lines before the damaged one are read
};

// Line numbers count from 1 and include blank lines; CR LF, LF and CR alone each end a line, as
// the last case shows. The "s" suffix on the first text keeps the bytes after its NUL. Where the
// damage comes before the address is read, the expected address is the default.
const TDamagedCase kDamagedFiles[] = {
    {"NulByte", "[MainElements]\r\nIPAddr=10.0.0.1\r\nPage=ab\0cd\r\n[Times]\r\nStartHr=3\r\n"s,
     "line 3 holds a NUL byte", "10.0.0.1"},
    // An INI library takes the section name on to the next line ending it meets; every save
    // made it longer (81 bytes grew to 113 MB in 12 runs).
    {"SectionWithoutItsBracket", "[MainElements]\r\nIPAddr=10.0.0.2\r\n[Times\r\n; why\r\nStartHr=3\r\n",
     "line 3 is a section line without its closing \"]\"", "10.0.0.2"},
    {"SectionWithoutItsBracketFirst", "[MainElements\r\n; a note\r\nIPAddr=10.0.0.3\r\n",
     "line 1 is a section line without its closing \"]\"", "127.0.0.1:8512"},
    {"TextAfterTheBracket", "[MainElements]\r\nIPAddr=10.0.0.4\r\n[Times] evening\r\nStartHr=3\r\n",
     "line 3 has text after the \"]\" that ends its section name", "10.0.0.4"},
    {"LineOfWords", "[MainElements]\r\nIPAddr=10.0.0.5\r\n\r\njust some words\r\nPage=x.htm\r\n",
     "line 4 is neither a section, a key with \"=\" nor a comment", "10.0.0.5"},
    {"KeyWithoutName", "[MainElements]\r\nIPAddr=10.0.0.6\r\n  =value\r\n",
     "line 3 has no key name before its \"=\"", "10.0.0.6"},
    // Found by the fuzzer: a UTF-8 byte order mark opening the file is skipped, and so must
    // the check skip it.
    {"ByteOrderMarkThenTextAfterTheBracket",
     "\xEF\xBB\xBF[mainelemen1s]\"  1= \"[  1maeemn]\nip  h=rad\" ents",
     "line 1 has text after the \"]\" that ends its section name", "127.0.0.1:8512"},
    // Found by the fuzzer: a nameless section and the comment after it moved at each save.
    {"SectionWithoutAName", "; Sdttimgs some value\n\n[MainElements]\nIPAddr=10.0.0.9\n[ ]\n# notes\r\n",
     "line 5 is a section line without a name", "10.0.0.9"},
    // Found by the fuzzer: a key that starts with a byte order mark is written at the start
    // of the file, where the mark is then taken for the file's own.
    {"ByteOrderMarkInsideTheText",
     "\t\t\xEF\xBB\xBF\t\xFF\x14=\x14s 1=Grad \xB0"
     "C\n[MainElements]\nIPAddr=1\n",
     "line 1 holds a byte order mark (EF BB BF) away from the start of the file", "127.0.0.1:8512"},
    {"LinesEndingInCROnly", "[MainElements]\rIPAddr=10.0.0.7\r[Times\r",
     "line 3 is a section line without its "
     "closing \"]\"",
     "10.0.0.7"},
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as the
// struct. Without it a failure would print the raw bytes of the struct.
void PrintTo(const TDamagedCase& c, std::ostream* os)
{
    *os << c.sLabel;
}

class DamagedSettingsFile : public SettingsFile, public testing::WithParamInterface<TDamagedCase> {};

TEST_P(DamagedSettingsFile, IsNeverWrittenOverAndSaysWhyAndWhere)
{
    const TDamagedCase& c = GetParam();
    WriteIni(c.sText);
    QString sReason;
    // Even the values just read are refused. The reader stopped at the damage, so a save could not
    // account for the lines after it.
    EXPECT_FALSE(boWriteSettingsFile(Path(), Read().settings, sReason));
    EXPECT_TRUE(sReason.contains(QLatin1String(c.sDamage))) << sReason.toStdString();
    EXPECT_TRUE(sReason.contains(u"will not overwrite"_s)) << sReason.toStdString();
    EXPECT_EQ(ReadFileBytes(Path()), c.sText);
}

TEST_P(DamagedSettingsFile, ReadsTheLinesBeforeTheDamage)
{
    const TDamagedCase& c = GetParam();
    WriteIni(c.sText);
    const TSettingsRead r = Read();
    // Damage is reported apart from a read error: the file could be opened and part of it used, so
    // sReadError stays empty.
    EXPECT_EQ(r.sDamage, QString::fromLatin1(c.sDamage));
    EXPECT_TRUE(r.sReadError.isEmpty());
    EXPECT_EQ(r.settings.sIPAddr, QString::fromLatin1(c.sIPAddrRead));
    // Several cases set StartHr=3 after the damaged line, and some set Page on or after it. The
    // defaults here show that reading stopped at the damage and did not skip over it.
    EXPECT_EQ(r.settings.bStartHr, 8);
    EXPECT_EQ(r.settings.sPage, u"index.htm"_s);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedSettingsFile, testing::ValuesIn(kDamagedFiles),
                         [](const auto& info) { return std::string(info.param.sLabel); });

// Reading a file and writing it back twice gives the bytes of doing it once: nothing
// grows, moves or goes missing from one save to the next. Sound files, damaged ones, and
// what the fuzzer over the reader and writer turned up.
TEST_F(SettingsFile, ReadingAndWritingTwiceGivesTheBytesOfOnce)
{
    std::vector<std::string> lsTexts = {
        "",
        "; only a comment",
        "[MainElements]\r\nIPAddr = 10.0.0.1 \r\n  Page=\"  padded  \"\r\n# hash comment\r\n",
        "; file comment\r\n\r\n[a]\r\nk=v\r\n\r\n; between\r\n[b]\r\nk=v\r\n; at the end\r\n",
        "[x]\r\nk=1\r\n[X]\r\nK=2\r\nk=3\r\n",
        "; SdttimgsEsome value\n\n[]\n# hnEtes\r\n",
        "k=before any section\r\n[Times]\r\nStartHr=5\r\n",
        "[Colors]\r\nPColor 1=ff80\r\nPColor 6=abcdef\r\n",
        "[MainElements]\r\nWhatSourceIs=Grad \xB0"
        "C\r\n",
        "[GraphCaptions]\r\nChannel 0='quoted'\r\nChannel 1=\"\r\n",
        "\t[ spaced ]\t\r\n\tkey\t=\tvalue\t\r\n",
        "\xEF\xBB\xBF[MainElements]\r\nIPAddr=10.0.0.8\r\n",
        // Found by the fuzzer: a first comment after a blank line became the file's comment
        // at the second save and gained a blank line.
        "\n# hasParamSetme\n\n[`r]\n#vatings for the la\x97\xDF\x9B\x9As]IP00\r\n; ergFmce\r\n\r\n",
        "  ; indented first comment\r\n[MainElements]\r\nIPAddr=10.0.0.11\r\n",
    };
    // Saves of the damaged texts are refused, so their bytes must simply stay the same both times.
    for (const TDamagedCase& c : kDamagedFiles)
        lsTexts.push_back(c.sText);
    for (const std::string& sText : lsTexts) {
        SCOPED_TRACE(sText);
        WriteIni(sText);
        QString sReason;
        (void)boWriteSettingsFile(Path(), Read().settings, sReason);
        // The first save may add keys and sections, so the bytes after it, not the text put in,
        // are the measure for the second. The results of the saves are ignored because refused
        // files belong to the test too.
        const std::string sOnce = ReadFileBytes(Path());
        (void)boWriteSettingsFile(Path(), Read().settings, sReason);
        EXPECT_EQ(ReadFileBytes(Path()), sOnce);
    }
}

TEST_F(SettingsFile, AByteOrderMarkIsReadAndKept)
{
    WriteIni("\xEF\xBB\xBF[MainElements]\r\nIPAddr=10.0.0.8\r\n");
    const TSettingsRead r = Read();
    EXPECT_EQ(r.sDamage, u""_s);
    EXPECT_EQ(r.settings.sIPAddr, u"10.0.0.8"_s);
    // The mark takes 3 bytes and "[MainElements]" 14, which makes 17. Were the mark taken as part
    // of the line, the section would not be recognised and the address above would be the default.
    EXPECT_EQ(WriteAndLoad(r.settings).substr(0, 17), "\xEF\xBB\xBF[MainElements]");
}

TEST_F(SettingsFile, AFileOverOneMebibyteIsNotReadNorWrittenOver)
{
    std::string sText = "[MainElements]\r\nIPAddr=10.0.0.1\r\n";
    // Stops at the first size above 1048576 bytes, so the file is too large by less than one
    // padding line.
    while (sText.size() <= 1024 * 1024)
        sText += "; padding padding padding padding padding padding padding padding\r\n";
    WriteIni(sText);
    const TSettingsRead r = Read();
    EXPECT_EQ(r.sReadError, u"it is larger than 1048576 bytes"_s);
    // Unlike a damaged file, one that is too large gives nothing but defaults, though its address
    // stands in the second line.
    EXPECT_EQ(r.settings, TGX512Settings{});
    QString sReason;
    EXPECT_FALSE(boWriteSettingsFile(Path(), r.settings, sReason));
    EXPECT_EQ(ReadFileBytes(Path()), sText);
}

// A named pipe that no program writes to would hold up a plain open() for ever.
TEST_F(SettingsFile, ANamedPipeIsNotAwaited)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path()).constData(), 0644), 0);
    // The read runs in its own thread so that the test can give up on it. The destructor of a
    // future from std::async waits for that thread, so a stuck reader must be released before the
    // test returns, or the test itself would hang.
    auto read = std::async(std::launch::async, [this] { return Read(); });
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Let the stuck reader go: a writer that comes and leaves ends its open and its read.
        const int fd = ::open(QFile::encodeName(Path()).constData(), O_WRONLY);
        ::close(fd);
        FAIL() << "the reader waited on the pipe";
    }
    const TSettingsRead r = read.get();
    EXPECT_EQ(r.sReadError, u"it is not a regular file"_s);
    QString sReason;
    EXPECT_FALSE(boWriteSettingsFile(Path(), r.settings, sReason));
    // The pipe is still there under its name and was not replaced by a regular file.
    EXPECT_TRUE(QFileInfo(Path()).isFile() == false && QFileInfo::exists(Path()));
}

} // namespace
