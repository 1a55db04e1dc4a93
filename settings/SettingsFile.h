#pragma once
// The settings file "GX512ini.txt" as plain values: every key, its default, and the
// mapping to and from the INI text. Section and key names match without regard to case;
// a text value is read exactly as written (but for one pair of enclosing quotes).
//
// To add a key: a field here with its default, one line in the key table of
// SettingsFile.cpp, and the window's use of the field (app/TGX512f1.cpp).

#include "decode/ChannelValues.h"
#include "graph/Colour.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr int kSettingsChannels = 8;             // per-channel keys "... 0" to "... 7"
inline constexpr int kPColorsWritten = 5;               // "PColor 5" to "PColor 7" are read, never written
inline constexpr int kGraphCaptions = kNumericChannels; // "Channel 0" to "Channel 3"
inline constexpr const char* ksDefaultIPAddr = "127.0.0.1:8512"; // the bundled device simulator
inline constexpr std::size_t kcbSettingsFileMax = 1 << 20;       // a larger file is not read

// One field per key, holding the key's default until a file says otherwise.
struct TGX512Settings {
    // "MainElements"
    QString sIPAddr = QString::fromLatin1(ksDefaultIPAddr);
    QString sWhatSourceIs = QStringLiteral("(Your notes here)");
    QString sPage = QStringLiteral("index.htm");
    QString sSaveTo = QStringLiteral("tmpGX512");
    QString sExtension = QStringLiteral(".jpg");
    QString sCodeForTypeOfDataSource = QStringLiteral("1");
    QString sSaveToStaticFN = QStringLiteral("tmp");
    QString sSaveToStaticExt = QStringLiteral(".jpg");
    QString sHowOftenCrudeControl =
        QStringLiteral("3");              // the text as it stands; turned into a number by the window
    std::int32_t iWhereFmtCodeLineIs = 8; // line number from 1, 1 to 255
    // Where to read about this installation: shown by Help, copied by the address button,
    // written on the graph and the published page. Empty: none is set. Read only, like the
    // Prometheus keys below.
    QString sInfoURL;

    // "Times"
    std::uint8_t bStartHr = 8;
    std::uint8_t bLastHr = 18;

    // "WindowPosnAndSize", in pixels; the graph window's width is not kept
    std::int32_t iMainLeft = 10, iMainTop = 10, iMainWidth = 700, iMainHeight = 480;
    std::int32_t iReadingsLeft = 660, iReadingsTop = 150, iReadingsWidth = 320, iReadingsHeight = 240;
    std::int32_t iGraphLeft = 216, iGraphTop = 400, iGraphHeight = 248;

    // "PointPlotting" and "OtherParamSettings"
    std::array<std::uint16_t, kSettingsChannels> wOffset{};
    std::array<std::int32_t, kSettingsChannels> liScaleFactorx1000{1000, 1000, 1000, 1000,
                                                                   1000, 1000, 1000, 1000};
    std::array<std::uint8_t, kSettingsChannels> bDataTypeCode{1, 1, 1, 1, 1, 1, 1, 1};
    bool boPublishPage = false; // "PublishPage": 1 writes a web page and history views beside the image

    // "OtherParamSettings": the Prometheus export. Read only: the program never writes
    // these keys, and the writer keeps them as the user set them.
    QString sMetricsAddress = QStringLiteral("127.0.0.1"); // the one address listened on; blank: the default
    std::uint16_t wMetricsPort = 0;                        // 0: no export
    QString sMetricsPortRefused; // MetricsPort as written when it is no port; empty: none

    // "Colors"
    std::array<TColor, kSettingsChannels> clPColor{
        RGBToColor(0xCC, 0xA3, 0x00), RGBToColor(0x00, 0xC0, 0x00), RGBToColor(0xCC, 0xCC, 0x00),
        RGBToColor(0x00, 0x00, 0xFF), RGBToColor(0x00, 0xFF, 0x00), RGBToColor(0xFF, 0x00, 0xFF),
        RGBToColor(0xFF, 0x00, 0xFF), RGBToColor(0xFF, 0x00, 0xFF)};
    std::array<TColor, 2> clAColor{RGBToColor(0x00, 0x00, 0x00), RGBToColor(0xFF, 0x00, 0x00)};

    // "GraphCaptions"
    std::array<QString, kGraphCaptions> sChannelCaption{
        QStringLiteral("60 deg F"), QStringLiteral("Tture on P0"), QStringLiteral("70 deg F"),
        QStringLiteral("Tture on P1")};
    // "GraphCaptions" "Name 0" and "Name 2": what the history views, the page and the CSV
    // call channels 0 and 2, whose captions above name the reference levels. Empty:
    // "channel 0" and "channel 2". Set by hand only: read, never written.
    std::array<QString, 2> sChannelName{};
    // "GraphCaptions" "Unit 0" to "Unit 3": each channel's unit ("deg F"), on the history
    // views' axis and in their tables. Empty: none. Set by hand only.
    std::array<QString, kGraphCaptions> sChannelUnit{};

    bool operator==(const TGX512Settings&) const = default;
};

struct TSettingsRead {
    TGX512Settings settings;
    // clSixHexCharsRGBToTColor's error code for each colour key (0: valid); on an error
    // the colour is the parser's grey.
    std::array<std::uint8_t, kSettingsChannels> bPColorErr{};
    std::array<std::uint8_t, 2> bAColorErr{};
    // Empty unless the file exists but could not be read (not a regular file, larger than
    // kcbSettingsFileMax, a read error); every default then applies.
    QString sReadError;
    // Empty unless the text is damaged (sSettingsTextDamage); the lines before the damaged
    // one were read, every other key gives its default.
    QString sDamage;
};

// What keeps the settings library from reading sText back as it stands, naming the
// first line at fault ("line 3 is a section line without its closing \"]\""): a NUL
// byte, a section line with no "]" or with text after it, a line that is no section, key
// or comment, a text over kcbSettingsFileMax. Empty when the text is sound. A damaged
// text is never written back: the library would drop or garble what follows the fault.
QString sSettingsTextDamage(std::string_view sText);

// Reads the settings from the text of a settings file. A value that is not valid for its
// key (an integer outside its field's range included) gives the key's default.
TSettingsRead ReadSettingsText(std::string_view sText);

// Reads the file at sPath, which must be a regular file; a missing file reads as empty.
TSettingsRead ReadSettingsFile(const QString& sPath);

// The text of a settings file sOldText with every key of s written into it (see
// boWriteSettingsFile); nullopt, with the reason in sReason, when sOldText is damaged.
std::optional<std::string> oSettingsTextWritten(std::string_view sOldText, const TGX512Settings& s,
                                                QString& sReason);

// Writes every key into the file at sPath as a careful hand would: only the lines whose
// values no longer read as the settings hold are rewritten (after their "="); a key the
// file lacks follows the last key of its section, a section the file lacks follows its
// last key or section line, in writing order. Every other byte stays: comments, blank
// lines, blanks, unknown keys and sections, letter case and line ends (new lines take the
// file's first line end). The file is replaced whole or not at all (files/AtomicFile.h),
// readable by its owner alone (0600), and never when it could not be read or is damaged.
// On failure returns false with the reason in sReason, and the file is as before.
[[nodiscard]] bool boWriteSettingsFile(const QString& sPath, const TGX512Settings& s, QString& sReason);
