#include "app/SettingsFile.h"

#include "files/AtomicFile.h"
#include "files/IntegerText.h"
#include "graph/ColourText.h"

#include <QFile>
#include <QStringDecoder>

// SimpleIni's own UTF conversion files are not installed; ICU serves instead. The
// program only uses the narrow (byte) class, which needs no conversion at all. The
// packaged header keeps the template bodies behind SI_IMPLEMENTATION; this is the one
// file that includes it, so they are compiled here rather than taken from the library.
#define SI_CONVERT_ICU
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// CSimpleIniA matches section and key names without regard to ASCII case and keeps
// the case they have in the file.
using TIni = CSimpleIniA;

constexpr const char* ksMain = "MainElements";
constexpr const char* ksWindows = "WindowPosnAndSize";
constexpr const char* ksTimes = "Times";
constexpr const char* ksPlotting = "PointPlotting";
constexpr const char* ksOther = "OtherParamSettings";
constexpr const char* ksColors = "Colors";
constexpr const char* ksCaptions = "GraphCaptions";

constexpr std::string_view ksUtf8Bom = "\xEF\xBB\xBF"; // read and written by the library

// Appended to the text before parsing so that comment lines after the last entry attach
// to it (SimpleIni drops comments that no entry follows); never written back.
constexpr const char* ksEndOfFileSection = "\x01GX512 end of file";

// The window places, in the order in which they are read and written.
struct TWindowKey {
    const char* sKey;
    std::int32_t TGX512Settings::*piField;
};
constexpr TWindowKey kWindowKeys[] = {
    {"MainLeft", &TGX512Settings::iMainLeft},           {"MainTop", &TGX512Settings::iMainTop},
    {"MainWidth", &TGX512Settings::iMainWidth},         {"MainHeight", &TGX512Settings::iMainHeight},
    {"ReadingsLeft", &TGX512Settings::iReadingsLeft},   {"ReadingsTop", &TGX512Settings::iReadingsTop},
    {"ReadingsWidth", &TGX512Settings::iReadingsWidth}, {"ReadingsHeight", &TGX512Settings::iReadingsHeight},
    {"GraphLeft", &TGX512Settings::iGraphLeft},         {"GraphTop", &TGX512Settings::iGraphTop},
    {"GraphHeight", &TGX512Settings::iGraphHeight},
};

std::string sKeyN(const char* sPrefix, int n)
{
    return std::string(sPrefix) + char('0' + n);
}

// The first damaged line: the offset of its first byte, and what is wrong on which line.
struct TDamage {
    std::size_t iOffset = 0;
    QString sWhat;
};

// What is wrong with one line (without its line break) for SimpleIni, or empty.
QString sLineDamage(std::string_view sLine)
{
    if (sLine.find('\0') != std::string_view::npos)
        return QStringLiteral("holds a NUL byte");
    // Written back at the start of the file, it would be taken for one and dropped.
    if (sLine.find(ksUtf8Bom) != std::string_view::npos)
        return QStringLiteral("holds a byte order mark (EF BB BF) away from the start of the file");
    const auto boBlank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t i = 0;
    while (i < sLine.size() && boBlank(sLine[i]))
        ++i;
    if (i == sLine.size() || sLine[i] == ';' || sLine[i] == '#')
        return {};
    if (sLine[i] == '[') {
        const std::size_t iClose = sLine.find(']', i);
        if (iClose == std::string_view::npos)
            return QStringLiteral("is a section line without its closing \"]\"");
        for (std::size_t j = iClose + 1; j < sLine.size(); ++j)
            if (!boBlank(sLine[j]))
                return QStringLiteral("has text after the \"]\" that ends its section name");
        // The library writes the keys of a nameless section first, with no section line.
        for (std::size_t j = i + 1; j < iClose; ++j)
            if (!boBlank(sLine[j]))
                return {};
        return QStringLiteral("is a section line without a name");
    }
    const std::size_t iEquals = sLine.find('=', i);
    if (iEquals == std::string_view::npos)
        return QStringLiteral("is neither a section, a key with \"=\" nor a comment");
    if (iEquals == i)
        return QStringLiteral("has no key name before its \"=\"");
    return {};
}

// Lines end at CR LF, LF or CR, and a UTF-8 byte order mark opens the text, as SimpleIni
// reads them.
std::optional<TDamage> oFindDamage(std::string_view sText)
{
    if (sText.size() > kcbSettingsFileMax)
        return TDamage{0, QStringLiteral("it is larger than %1 bytes").arg(kcbSettingsFileMax)};
    std::size_t i = sText.starts_with(ksUtf8Bom) ? 3 : 0;
    for (int iLine = 1;; ++iLine) {
        std::size_t j = i;
        while (j < sText.size() && sText[j] != '\r' && sText[j] != '\n')
            ++j;
        if (const QString sWhat = sLineDamage(sText.substr(i, j - i)); !sWhat.isEmpty())
            return TDamage{i, QStringLiteral("line %1 %2").arg(iLine).arg(sWhat)};
        if (j == sText.size())
            return std::nullopt;
        i = j + (sText[j] == '\r' && j + 1 < sText.size() && sText[j + 1] == '\n' ? 2 : 1);
    }
}

// The settings text in the library's hands, and the comment lines after its last entry
// ('\n'-separated), which the library would drop.
struct TParsed {
    TIni ini;
    std::string sTrailingComment;
};

// Parses sText, all of it when it is sound, else the lines before the damaged one.
// False when the library refuses it (for want of memory).
bool boParse(std::string_view sText, TParsed& p)
{
    p.ini.SetSpaces(false);
    const std::optional<TDamage> oDamage = oFindDamage(sText);
    const std::size_t iEnd = oDamage ? oDamage->iOffset : sText.size();
    // The library takes a comment for the file's own only when it opens the text, and
    // writes the first entry's comment there: blanks before it would make one comment two
    // kinds in turn.
    const std::size_t iStart = sText.starts_with(ksUtf8Bom) ? 3 : 0;
    std::size_t iFirst = iStart;
    while (iFirst < iEnd && std::string_view(" \t\r\n").find(sText[iFirst]) != std::string_view::npos)
        ++iFirst;
    std::string sData(sText.substr(0, iStart));
    sData += sText.substr(iFirst, iEnd - iFirst);
    sData += "\n[";
    sData += ksEndOfFileSection;
    sData += "]\n";
    if (p.ini.LoadData(sData) < 0)
        return false;
    TIni::TNamesDepend lsSections;
    p.ini.GetAllSections(lsSections);
    for (const TIni::Entry& e : lsSections)
        if (std::string(e.pItem) == ksEndOfFileSection && e.pComment)
            p.sTrailingComment = e.pComment;
    p.ini.Delete(ksEndOfFileSection, nullptr);
    return true;
}

// The bytes of a settings file: a missing file gives no bytes; a file that is not a
// regular one, or larger than kcbSettingsFileMax, gives sError. It is opened without
// waiting, so that a named pipe in its place cannot hold up the program.
struct TFileText {
    std::string sText;
    QString sError; // empty: sText holds the whole file
};

TFileText ReadFileText(const QString& sPath)
{
    TFileText r;
    const auto fail = [&r](const QString& sWhy) {
        r.sError = sWhy;
        return r;
    };
    int fd;
    do
        fd = ::open(QFile::encodeName(sPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == ENOENT ? r : fail(QString::fromLocal8Bit(std::strerror(errno)));
    const struct TCloseOnExit {
        int fd;
        ~TCloseOnExit() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISDIR(st.st_mode))
        return fail(QStringLiteral("it is a folder"));
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("it is not a regular file"));
    const auto tooLarge = [&] {
        return fail(QStringLiteral("it is larger than %1 bytes").arg(kcbSettingsFileMax));
    };
    if (std::uintmax_t(st.st_size) > kcbSettingsFileMax)
        return tooLarge();
    // One byte more than the limit, to see a file that grew since fstat.
    r.sText.resize(kcbSettingsFileMax + 1);
    std::size_t nRead = 0;
    while (nRead < r.sText.size()) {
        const ssize_t n = ::read(fd, r.sText.data() + nRead, r.sText.size() - nRead);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        nRead += std::size_t(n);
    }
    if (nRead > kcbSettingsFileMax)
        return tooLarge();
    r.sText.resize(nRead);
    return r;
}

// The raw value, without one matching pair of enclosing double or single quotes.
std::optional<std::string> oValue(const TIni& ini, const char* sSection, const std::string& sKey)
{
    const char* p = ini.GetValue(sSection, sKey.c_str(), nullptr);
    if (!p)
        return std::nullopt;
    std::string s = p;
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        s = s.substr(1, s.size() - 2);
    return s;
}

// Settings files written by hand may be in a single-byte code page rather than UTF-8.
QString sDecode(const std::string& s)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString sText = utf8(QByteArrayView(s.data(), qsizetype(s.size())));
    if (utf8.hasError())
        return QString::fromLatin1(s.data(), qsizetype(s.size()));
    return sText;
}

void ReadText(const TIni& ini, const char* sSection, const std::string& sKey, QString& sField)
{
    if (const auto o = oValue(ini, sSection, sKey))
        sField = sDecode(*o);
}

template <typename T>
void ReadInteger(const TIni& ini, const char* sSection, const std::string& sKey, T& field, std::int64_t liMin,
                 std::int64_t liMax)
{
    if (const auto o = oValue(ini, sSection, sKey))
        if (const auto oi = oParseIntegerText(*o, liMin, liMax))
            field = T(*oi);
}

void ReadInt32(const TIni& ini, const char* sSection, const std::string& sKey, std::int32_t& field)
{
    ReadInteger(ini, sSection, sKey, field, INT32_MIN, INT32_MAX);
}

void ReadColour(const TIni& ini, const std::string& sKey, TColor& cl, std::uint8_t& bErr)
{
    const std::string sText = oValue(ini, ksColors, sKey).value_or(sTColorToSixHexCharsRGB(cl));
    clSixHexCharsRGBToTColor(bErr, sText, cl);
}

// A text that would lose its outer blanks or quotes on reading is written in double quotes;
// a line break would end the line and is written as a space.
void WriteText(TIni& ini, const char* sSection, const std::string& sKey, const QString& sText)
{
    std::string s = sText.toStdString();
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    const auto boBlank = [](char c) { return c == ' ' || c == '\t'; };
    const bool boQuote =
        !s.empty() && (boBlank(s.front()) || boBlank(s.back()) ||
                       (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()));
    if (boQuote)
        s = '"' + s + '"';
    ini.SetValue(sSection, sKey.c_str(), s.c_str());
}

void WriteInteger(TIni& ini, const char* sSection, const std::string& sKey, std::int64_t li)
{
    ini.SetValue(sSection, sKey.c_str(), std::to_string(li).c_str());
}

void WriteColour(TIni& ini, const std::string& sKey, TColor cl)
{
    ini.SetValue(ksColors, sKey.c_str(), sTColorToSixHexCharsRGB(cl).c_str());
}

std::string sWithCrLf(const std::string& s)
{
    std::string sOut;
    sOut.reserve(s.size() + s.size() / 16);
    for (char c : s) {
        if (c == '\n')
            sOut += '\r';
        sOut += c;
    }
    return sOut;
}

} // namespace

QString sSettingsTextDamage(std::string_view sText)
{
    const std::optional<TDamage> o = oFindDamage(sText);
    return o ? o->sWhat : QString();
}

TSettingsRead ReadSettingsText(std::string_view sText)
{
    TSettingsRead r;
    r.sDamage = sSettingsTextDamage(sText);
    TParsed p;
    if (!boParse(sText, p)) {
        r.sReadError = QStringLiteral("its text could not be parsed");
        return r;
    }
    const TIni& ini = p.ini;
    TGX512Settings& s = r.settings;

    ReadText(ini, ksMain, "IPAddr", s.sIPAddr);
    ReadText(ini, ksMain, "WhatSourceIs", s.sWhatSourceIs);
    ReadText(ini, ksMain, "Page", s.sPage);
    ReadText(ini, ksMain, "SaveTo", s.sSaveTo);
    ReadText(ini, ksMain, "Extension", s.sExtension);
    ReadText(ini, ksMain, "CodeForTypeOfDataSource", s.sCodeForTypeOfDataSource);
    ReadText(ini, ksMain, "SaveToStaticFN", s.sSaveToStaticFN);
    ReadText(ini, ksMain, "SaveToStaticExt", s.sSaveToStaticExt);
    ReadText(ini, ksMain, "HowOftenCrudeControl", s.sHowOftenCrudeControl);
    ReadInteger(ini, ksMain, "WhereFmtCodeLineIs", s.iWhereFmtCodeLineIs, 1, 255);

    ReadInteger(ini, ksTimes, "StartHr", s.bStartHr, 0, 255);
    ReadInteger(ini, ksTimes, "LastHr", s.bLastHr, 0, 255);

    for (const TWindowKey& k : kWindowKeys)
        ReadInt32(ini, ksWindows, k.sKey, s.*k.piField);

    for (int n = 0; n < kSettingsChannels; ++n) {
        ReadInteger(ini, ksPlotting, sKeyN("Offset ", n), s.wOffset[n], 0, 65535);
        ReadInt32(ini, ksPlotting, sKeyN("ScaleFactorx1000 ", n), s.liScaleFactorx1000[n]);
        ReadInteger(ini, ksOther, sKeyN("DataTypeCode ", n), s.bDataTypeCode[n], 0, 255);
        ReadColour(ini, sKeyN("PColor ", n), s.clPColor[n], r.bPColorErr[n]);
    }
    ReadText(ini, ksOther, "MetricsAddress", s.sMetricsAddress);
    s.sMetricsAddress = s.sMetricsAddress.trimmed();
    if (s.sMetricsAddress.isEmpty()) // an empty address would mean every address of the machine
        s.sMetricsAddress = TGX512Settings{}.sMetricsAddress;
    ReadInteger(ini, ksOther, "MetricsPort", s.wMetricsPort, 0, 65535);
    std::uint8_t bPublishPage = 0;
    ReadInteger(ini, ksOther, "PublishPage", bPublishPage, 0, 1);
    s.boPublishPage = bPublishPage == 1;
    ReadColour(ini, "AColor 0", s.clAColor[0], r.bAColorErr[0]);
    ReadColour(ini, "AColor 1", s.clAColor[1], r.bAColorErr[1]);

    for (int n = 0; n < kGraphCaptions; ++n)
        ReadText(ini, ksCaptions, sKeyN("Channel ", n), s.sChannelCaption[n]);
    return r;
}

TSettingsRead ReadSettingsFile(const QString& sPath)
{
    const TFileText f = ReadFileText(sPath);
    if (!f.sError.isEmpty()) {
        TSettingsRead r;
        r.sReadError = f.sError;
        return r;
    }
    return ReadSettingsText(f.sText);
}

std::optional<std::string> oSettingsTextWritten(std::string_view sOldText, const TGX512Settings& s,
                                                QString& sReason)
{
    if (const QString sDamage = sSettingsTextDamage(sOldText); !sDamage.isEmpty()) {
        sReason = QStringLiteral("it is damaged (%1), and the program will not overwrite it").arg(sDamage);
        return std::nullopt;
    }
    TParsed p;
    if (!boParse(sOldText, p)) {
        sReason = QStringLiteral("its text could not be parsed");
        return std::nullopt;
    }
    TIni& ini = p.ini;

    WriteText(ini, ksMain, "IPAddr", s.sIPAddr);
    WriteText(ini, ksMain, "WhatSourceIs", s.sWhatSourceIs);
    WriteText(ini, ksMain, "Page", s.sPage);
    WriteText(ini, ksMain, "SaveTo", s.sSaveTo);
    WriteText(ini, ksMain, "SaveToStaticFN", s.sSaveToStaticFN);
    WriteText(ini, ksMain, "SaveToStaticExt", s.sSaveToStaticExt);
    WriteText(ini, ksMain, "Extension", s.sExtension);
    WriteText(ini, ksMain, "CodeForTypeOfDataSource", s.sCodeForTypeOfDataSource);
    WriteText(ini, ksMain, "HowOftenCrudeControl", s.sHowOftenCrudeControl);
    WriteInteger(ini, ksMain, "WhereFmtCodeLineIs", s.iWhereFmtCodeLineIs);

    for (const TWindowKey& k : kWindowKeys)
        WriteInteger(ini, ksWindows, k.sKey, s.*k.piField);

    WriteInteger(ini, ksTimes, "StartHr", s.bStartHr);
    WriteInteger(ini, ksTimes, "LastHr", s.bLastHr);

    for (int n = 0; n < kSettingsChannels; ++n) {
        WriteInteger(ini, ksPlotting, sKeyN("Offset ", n), s.wOffset[n]);
        WriteInteger(ini, ksPlotting, sKeyN("ScaleFactorx1000 ", n), s.liScaleFactorx1000[n]);
        WriteInteger(ini, ksOther, sKeyN("DataTypeCode ", n), s.bDataTypeCode[n]);
    }
    WriteInteger(ini, ksOther, "PublishPage", s.boPublishPage ? 1 : 0);

    for (int n = 0; n < kPColorsWritten; ++n)
        WriteColour(ini, sKeyN("PColor ", n), s.clPColor[n]);
    WriteColour(ini, "AColor 0", s.clAColor[0]);
    WriteColour(ini, "AColor 1", s.clAColor[1]);

    for (int n = 0; n < kGraphCaptions; ++n)
        WriteText(ini, ksCaptions, sKeyN("Channel ", n), s.sChannelCaption[n]);

    std::string sText;
    if (ini.Save(sText, ini.IsUnicode()) < 0) {
        sReason = QStringLiteral("the settings could not be put into INI form");
        return std::nullopt;
    }
    if (!p.sTrailingComment.empty())
        sText += "\n" + p.sTrailingComment + "\n";
    return sWithCrLf(sText);
}

bool boWriteSettingsFile(const QString& sPath, const TGX512Settings& s, QString& sReason)
{
    const TFileText f = ReadFileText(sPath);
    if (!f.sError.isEmpty()) {
        // Writing now would replace keys that could not be read with nothing.
        sReason = QStringLiteral("the file could not be read first (%1)").arg(f.sError);
        return false;
    }
    const std::optional<std::string> oText = oSettingsTextWritten(f.sText, s, sReason);
    if (!oText)
        return false;
    sReason = sWriteFileAtomically(sPath, QByteArrayView(oText->data(), qsizetype(oText->size())));
    return sReason.isEmpty();
}
