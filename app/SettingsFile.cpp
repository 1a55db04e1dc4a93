#include "app/SettingsFile.h"

#include "decode/IntegerText.h"
#include "graph/ColourText.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

// SimpleIni's own UTF conversion files are not installed; ICU serves instead. The
// program only uses the narrow (byte) class, which needs no conversion at all. The
// packaged header keeps the template bodies behind SI_IMPLEMENTATION; this is the one
// file that includes it, so they are compiled here rather than taken from the library.
#define SI_CONVERT_ICU
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <optional>
#include <string>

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

struct TLoaded {
    bool boOk = true;
    QString sReason;
    std::string sTrailingComment; // comment lines after the last entry, '\n'-separated
};

TLoaded LoadFile(TIni& ini, const QString& sPath)
{
    TLoaded r;
    ini.SetSpaces(false);
    const QFileInfo fi(sPath);
    if (!fi.exists())
        return r; // a missing file reads as empty
    QFile f(sPath);
    if (fi.isDir() || !f.open(QIODevice::ReadOnly)) {
        r.boOk = false;
        r.sReason = fi.isDir() ? QStringLiteral("it is a folder") : f.errorString();
        return r;
    }
    std::string sData = f.readAll().toStdString();
    if (f.error() != QFileDevice::NoError) {
        r.boOk = false;
        r.sReason = f.errorString();
        return r;
    }
    sData += "\n[";
    sData += ksEndOfFileSection;
    sData += "]\n";
    if (ini.LoadData(sData) < 0) {
        r.boOk = false;
        r.sReason = QStringLiteral("its text could not be parsed");
        return r;
    }
    TIni::TNamesDepend lsSections;
    ini.GetAllSections(lsSections);
    for (const TIni::Entry& e : lsSections)
        if (std::string(e.pItem) == ksEndOfFileSection && e.pComment)
            r.sTrailingComment = e.pComment;
    ini.Delete(ksEndOfFileSection, nullptr);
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

TSettingsRead ReadSettingsFile(const QString& sPath)
{
    TSettingsRead r;
    TIni ini;
    const TLoaded loaded = LoadFile(ini, sPath);
    if (!loaded.boOk) {
        r.sReadError = loaded.sReason;
        return r;
    }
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

bool boWriteSettingsFile(const QString& sPath, const TGX512Settings& s, QString& sReason)
{
    TIni ini;
    const TLoaded loaded = LoadFile(ini, sPath);
    if (!loaded.boOk) {
        // Writing now would replace keys that could not be read with nothing.
        sReason = QStringLiteral("the file could not be read first (%1)").arg(loaded.sReason);
        return false;
    }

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
        return false;
    }
    if (!loaded.sTrailingComment.empty())
        sText += "\n" + loaded.sTrailingComment + "\n";
    sText = sWithCrLf(sText);

    // A temporary file in the same folder, renamed over the old one only when complete.
    QSaveFile f(sPath);
    if (!f.open(QIODevice::WriteOnly)) {
        sReason = f.errorString();
        return false;
    }
    if (f.write(sText.data(), qint64(sText.size())) != qint64(sText.size())) {
        sReason = f.errorString();
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        sReason = f.errorString();
        return false;
    }
    return true;
}
