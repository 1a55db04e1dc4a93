#include "settings/SettingsFile.h"

#include "files/AtomicFile.h"
#include "files/IntegerText.h"
#include "files/TextFileNS4.h"
#include "graph/ColourText.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* ksMain = "MainElements";
constexpr const char* ksWindows = "WindowPosnAndSize";
constexpr const char* ksTimes = "Times";
constexpr const char* ksPlotting = "PointPlotting";
constexpr const char* ksOther = "OtherParamSettings";
constexpr const char* ksColors = "Colors";
constexpr const char* ksCaptions = "GraphCaptions";

constexpr std::string_view ksUtf8Bom = "\xEF\xBB\xBF"; // skipped by the reader, kept by the writer

std::string sKeyN(const char* sPrefix, int n)
{
    return std::string(sPrefix) + char('0' + n);
}

// The first damaged line: the offset of its first byte, and what is wrong on which line.
struct TDamage {
    std::size_t iOffset = 0;
    QString sWhat;
};

// What is wrong with one line (without its line break), or empty.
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

// Lines end at CR LF, LF or CR, and a UTF-8 byte order mark may open the text.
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

// The value without one matching pair of enclosing double or single quotes.
std::string sUnquoted(std::string s)
{
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        s = s.substr(1, s.size() - 2);
    return s;
}

bool boBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view sTrimmed(std::string_view s)
{
    while (!s.empty() && boBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && boBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Names match without regard to ASCII case.
std::string sFolded(std::string_view s)
{
    std::string sOut(s);
    for (char& c : sOut)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return sOut;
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

// A text that would lose its outer blanks or quotes on reading is written in double quotes;
// a line break would end the line and is written as a space.
std::string sTextAsWritten(const QString& sText)
{
    std::string s = sText.toStdString();
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    const bool boQuote =
        !s.empty() && (boBlank(s.front()) || boBlank(s.back()) ||
                       (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()));
    return boQuote ? '"' + s + '"' : s;
}

// ---- The keys ----

// One key of the file: where it is, how its value is taken into its field, and how it is
// written from it.
struct TSettingsKey {
    const char* sSection;
    std::string sKey;
    // Takes the key's value (without its enclosing quotes) into its field; a value that is
    // not valid for the key leaves the field as it is.
    std::function<void(const std::string& sValue, TSettingsRead& r)> take;
    // The value the key is written with; empty for a key the program only reads, which
    // the writer keeps as the user set it.
    std::function<std::string(const TGX512Settings& s)> give;
    // Whether the value in the file (without its enclosing quotes) still reads as the
    // field holds: its line is then left as it is.
    std::function<bool(const std::string& sValue, const TGX512Settings& s)> same;
};

enum class EKeyUse { kReadAndWrite, kReadOnly };

// A field of TGX512Settings as a function that gives a reference to it, const or not.
template <typename M> auto Field(M TGX512Settings::*p)
{
    return [p](auto& s) -> auto&
    {
        return s.*p;
    };
}
template <typename T, std::size_t N> auto Field(std::array<T, N> TGX512Settings::*p, int n)
{
    return [ p, n ](auto& s) -> auto&
    {
        return (s.*p)[std::size_t(n)];
    };
}

// A colour key's error code in TSettingsRead.
template <std::size_t N> auto ErrorOf(std::array<std::uint8_t, N> TSettingsRead::*p, int n)
{
    return [p, n](TSettingsRead& r) -> std::uint8_t& { return (r.*p)[std::size_t(n)]; };
}

template <typename F>
TSettingsKey TextKey(const char* sSection, std::string sKey, F field, EKeyUse use = EKeyUse::kReadAndWrite)
{
    TSettingsKey k{
        sSection,
        std::move(sKey),
        [field](const std::string& sValue, TSettingsRead& r) { field(r.settings) = sDecode(sValue); },
        {},
        {}};
    if (use == EKeyUse::kReadAndWrite) {
        k.give = [field](const TGX512Settings& s) { return sTextAsWritten(field(s)); };
        k.same = [field](const std::string& sValue, const TGX512Settings& s) {
            return sDecode(sValue) == field(s);
        };
    }
    return k;
}

// An integer in liMin..liMax, by the program's integer-text rules; a flag is 0 or 1.
template <typename F>
TSettingsKey IntegerKey(const char* sSection, std::string sKey, F field, std::int64_t liMin,
                        std::int64_t liMax, EKeyUse use = EKeyUse::kReadAndWrite)
{
    using T = std::remove_cvref_t<decltype(field(std::declval<TGX512Settings&>()))>;
    TSettingsKey k{sSection,
                   std::move(sKey),
                   [field, liMin, liMax](const std::string& sValue, TSettingsRead& r) {
                       if (const auto o = oParseIntegerText(sTrimmed(sValue), liMin, liMax))
                           field(r.settings) = T(*o);
                   },
                   {},
                   {}};
    if (use == EKeyUse::kReadAndWrite) {
        k.give = [field](const TGX512Settings& s) { return std::to_string(std::int64_t(field(s))); };
        k.same = [field, liMin, liMax](const std::string& sValue, const TGX512Settings& s) {
            const auto o = oParseIntegerText(sTrimmed(sValue), liMin, liMax);
            return o && *o == std::int64_t(field(s));
        };
    }
    return k;
}

template <typename F> TSettingsKey Int32Key(const char* sSection, std::string sKey, F field)
{
    return IntegerKey(sSection, std::move(sKey), field, INT32_MIN, INT32_MAX);
}

// A colour as six hex digits; the parser's error code goes to bErr(r).
template <typename F, typename E>
TSettingsKey ColourKey(std::string sKey, F field, E bErr, EKeyUse use = EKeyUse::kReadAndWrite)
{
    TSettingsKey k{ksColors,
                   std::move(sKey),
                   [field, bErr](const std::string& sValue, TSettingsRead& r) {
                       clSixHexCharsRGBToTColor(bErr(r), sTrimmed(sValue), field(r.settings));
                   },
                   {},
                   {}};
    if (use == EKeyUse::kReadAndWrite) {
        k.give = [field](const TGX512Settings& s) { return sTColorToSixHexCharsRGB(field(s)); };
        k.same = [field](const std::string& sValue, const TGX512Settings& s) {
            std::uint8_t bErr = 0;
            TColor cl{};
            clSixHexCharsRGBToTColor(bErr, sTrimmed(sValue), cl);
            return bErr == 0 && cl == field(s);
        };
    }
    return k;
}

// Every key, in writing order: a file that lacks a key or a section gets it after the
// existing ones in this order. Read-only keys may stand anywhere.
std::vector<TSettingsKey> MakeSettingsKeys()
{
    using S = TGX512Settings;
    std::vector<TSettingsKey> v;
    v.push_back(TextKey(ksMain, "IPAddr", Field(&S::sIPAddr)));
    v.push_back(TextKey(ksMain, "WhatSourceIs", Field(&S::sWhatSourceIs)));
    v.push_back(TextKey(ksMain, "Page", Field(&S::sPage)));
    v.push_back(TextKey(ksMain, "SaveTo", Field(&S::sSaveTo)));
    v.push_back(TextKey(ksMain, "SaveToStaticFN", Field(&S::sSaveToStaticFN)));
    v.push_back(TextKey(ksMain, "SaveToStaticExt", Field(&S::sSaveToStaticExt)));
    v.push_back(TextKey(ksMain, "Extension", Field(&S::sExtension)));
    v.push_back(TextKey(ksMain, "CodeForTypeOfDataSource", Field(&S::sCodeForTypeOfDataSource)));
    v.push_back(TextKey(ksMain, "HowOftenCrudeControl", Field(&S::sHowOftenCrudeControl)));
    v.push_back(IntegerKey(ksMain, "WhereFmtCodeLineIs", Field(&S::iWhereFmtCodeLineIs), 1, 255));

    v.push_back(Int32Key(ksWindows, "MainLeft", Field(&S::iMainLeft)));
    v.push_back(Int32Key(ksWindows, "MainTop", Field(&S::iMainTop)));
    v.push_back(Int32Key(ksWindows, "MainWidth", Field(&S::iMainWidth)));
    v.push_back(Int32Key(ksWindows, "MainHeight", Field(&S::iMainHeight)));
    v.push_back(Int32Key(ksWindows, "ReadingsLeft", Field(&S::iReadingsLeft)));
    v.push_back(Int32Key(ksWindows, "ReadingsTop", Field(&S::iReadingsTop)));
    v.push_back(Int32Key(ksWindows, "ReadingsWidth", Field(&S::iReadingsWidth)));
    v.push_back(Int32Key(ksWindows, "ReadingsHeight", Field(&S::iReadingsHeight)));
    v.push_back(Int32Key(ksWindows, "GraphLeft", Field(&S::iGraphLeft)));
    v.push_back(Int32Key(ksWindows, "GraphTop", Field(&S::iGraphTop)));
    v.push_back(Int32Key(ksWindows, "GraphHeight", Field(&S::iGraphHeight)));

    v.push_back(IntegerKey(ksTimes, "StartHr", Field(&S::bStartHr), 0, 255));
    v.push_back(IntegerKey(ksTimes, "LastHr", Field(&S::bLastHr), 0, 255));

    for (int n = 0; n < kSettingsChannels; ++n) {
        v.push_back(IntegerKey(ksPlotting, sKeyN("Offset ", n), Field(&S::wOffset, n), 0, 65535));
        v.push_back(Int32Key(ksPlotting, sKeyN("ScaleFactorx1000 ", n), Field(&S::liScaleFactorx1000, n)));
        v.push_back(IntegerKey(ksOther, sKeyN("DataTypeCode ", n), Field(&S::bDataTypeCode, n), 0, 255));
    }
    v.push_back(IntegerKey(ksOther, "PublishPage", Field(&S::boPublishPage), 0, 1));

    for (int n = 0; n < kSettingsChannels; ++n)
        v.push_back(ColourKey(sKeyN("PColor ", n), Field(&S::clPColor, n),
                              ErrorOf(&TSettingsRead::bPColorErr, n),
                              n < kPColorsWritten ? EKeyUse::kReadAndWrite : EKeyUse::kReadOnly));
    for (int n = 0; n < 2; ++n)
        v.push_back(
            ColourKey(sKeyN("AColor ", n), Field(&S::clAColor, n), ErrorOf(&TSettingsRead::bAColorErr, n)));

    for (int n = 0; n < kGraphCaptions; ++n)
        v.push_back(TextKey(ksCaptions, sKeyN("Channel ", n), Field(&S::sChannelCaption, n)));

    // Set by hand only.
    v.push_back(TextKey(ksMain, "InfoURL", Field(&S::sInfoURL), EKeyUse::kReadOnly));
    for (int n = 0; n < 2; ++n)
        v.push_back(
            TextKey(ksCaptions, sKeyN("Name ", 2 * n), Field(&S::sChannelName, n), EKeyUse::kReadOnly));
    for (int n = 0; n < kGraphCaptions; ++n)
        v.push_back(TextKey(ksCaptions, sKeyN("Unit ", n), Field(&S::sChannelUnit, n), EKeyUse::kReadOnly));
    v.push_back(TextKey(ksOther, "MetricsAddress", Field(&S::sMetricsAddress), EKeyUse::kReadOnly));
    TSettingsKey port =
        IntegerKey(ksOther, "MetricsPort", Field(&S::wMetricsPort), 0, 65535, EKeyUse::kReadOnly);
    port.take = [take = port.take](const std::string& sValue, TSettingsRead& r) {
        take(sValue, r); // a value that is no port leaves the export off, and is said at start
        if (!oParseIntegerText(sValue, 0, 65535) && sValue.find_first_not_of(" \t") != std::string::npos)
            r.settings.sMetricsPortRefused = QString::fromStdString(sValue);
    };
    v.push_back(std::move(port));
    return v;
}

const std::vector<TSettingsKey>& SettingsKeys()
{
    static const std::vector<TSettingsKey> kKeys = MakeSettingsKeys();
    return kKeys;
}

// The index of each key in SettingsKeys(), by its folded section and key names.
const std::unordered_map<std::string, std::size_t>& KeyIndex()
{
    static const std::unordered_map<std::string, std::size_t> kIndex = [] {
        std::unordered_map<std::string, std::size_t> m;
        const std::vector<TSettingsKey>& keys = SettingsKeys();
        for (std::size_t i = 0; i < keys.size(); ++i)
            m.emplace(sFolded(keys[i].sSection) + '\n' + sFolded(keys[i].sKey), i);
        return m;
    }();
    return kIndex;
}

// ---- The text as lines ----

// One line of the file as it stands: its text, and its line end ("\r\n", "\n", "\r", or
// nothing for a last line without one). A key line's value is the text after its first
// "=", exactly as written.
struct TLine {
    std::string sText;
    std::string sEnd;
    enum class EKind { kOther, kSection, kKey } eKind = EKind::kOther;
    std::string sName;        // the folded section name, or the folded key name
    std::string sSection;     // a key line's folded section name
    std::size_t iValueAt = 0; // a key line's value: sText from here on
};

// The lines of sText before iEnd (a damaged line and what follows are left out); a UTF-8
// byte order mark opening the text is the first line's first bytes, and not read.
std::vector<TLine> Lines(std::string_view sText, std::size_t iEnd)
{
    std::vector<TLine> ls;
    std::string sSection;
    std::size_t i = 0;
    while (i < iEnd) {
        std::size_t j = i;
        while (j < iEnd && sText[j] != '\r' && sText[j] != '\n')
            ++j;
        TLine l;
        l.sText = std::string(sText.substr(i, j - i));
        std::size_t k = j;
        if (k < iEnd && sText[k] == '\r')
            ++k;
        if (k < iEnd && sText[k] == '\n' && (k == j || sText[j] == '\r'))
            ++k;
        l.sEnd = std::string(sText.substr(j, k - j));
        std::string_view sBody(l.sText);
        if (i == 0 && sBody.starts_with(ksUtf8Bom))
            sBody.remove_prefix(ksUtf8Bom.size());
        const std::string_view sLead = sTrimmed(sBody);
        if (sLead.starts_with('[') && sLead.find(']') != std::string_view::npos) {
            l.eKind = TLine::EKind::kSection;
            sSection = sFolded(sTrimmed(sLead.substr(1, sLead.find(']') - 1)));
            l.sName = sSection;
        } else if (!sLead.empty() && sLead.front() != ';' && sLead.front() != '#' &&
                   sBody.find('=') != std::string_view::npos) {
            l.eKind = TLine::EKind::kKey;
            const std::size_t iEquals = sBody.find('=');
            l.sName = sFolded(sTrimmed(sBody.substr(0, iEquals)));
            l.sSection = sSection;
            l.iValueAt = std::size_t(sBody.data() - l.sText.data()) + iEquals + 1;
        }
        ls.push_back(std::move(l));
        i = k;
    }
    return ls;
}

// For each key of SettingsKeys() that the lines hold, the index of the line that gives its
// value: the last one, where a key stands more than once in its section.
std::vector<std::optional<std::size_t>> KeyLines(const std::vector<TLine>& ls)
{
    std::vector<std::optional<std::size_t>> v(SettingsKeys().size());
    const auto& index = KeyIndex();
    for (std::size_t i = 0; i < ls.size(); ++i)
        if (ls[i].eKind == TLine::EKind::kKey)
            if (const auto it = index.find(ls[i].sSection + '\n' + ls[i].sName); it != index.end())
                v[it->second] = i;
    return v;
}

std::string sValueOf(const TLine& l)
{
    return sUnquoted(l.sText.substr(l.iValueAt));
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
    const std::optional<TDamage> oDamage = oFindDamage(sText);
    if (oDamage)
        r.sDamage = oDamage->sWhat;
    const std::vector<TLine> ls = Lines(sText, oDamage ? oDamage->iOffset : sText.size());
    const std::vector<std::optional<std::size_t>> lines = KeyLines(ls);
    const std::vector<TSettingsKey>& keys = SettingsKeys();
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (lines[k])
            keys[k].take(sValueOf(ls[*lines[k]]), r);
    TGX512Settings& s = r.settings;
    s.sInfoURL = s.sInfoURL.trimmed();
    s.sMetricsAddress = s.sMetricsAddress.trimmed();
    if (s.sMetricsAddress.isEmpty()) // an empty address would mean every address of the machine
        s.sMetricsAddress = TGX512Settings{}.sMetricsAddress;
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
    std::vector<TLine> ls = Lines(sOldText, sOldText.size());
    const std::vector<std::optional<std::size_t>> lines = KeyLines(ls);
    const std::vector<TSettingsKey>& keys = SettingsKeys();
    // New lines end as the file's first line does; a new file's as every text file of the
    // program.
    std::string sEnd(ksLineEnd);
    for (const TLine& l : ls)
        if (!l.sEnd.empty()) {
            sEnd = l.sEnd;
            break;
        }

    // Where a section's new keys go: after its last key or its last section line (the
    // comments and blank lines after them lead to what follows). New sections go after
    // the last key or section line of the file, before the notes that end it.
    std::map<std::string, std::size_t> lastOfSection;
    std::optional<std::size_t> oLastEntry;
    for (std::size_t i = 0; i < ls.size(); ++i) {
        if (ls[i].eKind == TLine::EKind::kSection)
            lastOfSection[ls[i].sName] = i;
        else if (ls[i].eKind == TLine::EKind::kKey && !ls[i].sSection.empty())
            lastOfSection[ls[i].sSection] = i;
        if (ls[i].eKind != TLine::EKind::kOther)
            oLastEntry = i;
    }

    std::map<std::size_t, std::vector<std::string>> newKeysAfter; // by the line they follow
    std::vector<std::pair<std::string, std::vector<std::string>>> newSections;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const TSettingsKey& key = keys[k];
        if (!key.give)
            continue;
        if (lines[k]) {
            TLine& l = ls[*lines[k]];
            if (!key.same(sValueOf(l), s))
                l.sText = l.sText.substr(0, l.iValueAt) + key.give(s);
            continue;
        }
        const std::string sLine = key.sKey + '=' + key.give(s);
        if (const auto it = lastOfSection.find(sFolded(key.sSection)); it != lastOfSection.end()) {
            newKeysAfter[it->second].push_back(sLine);
            continue;
        }
        auto itNew = std::find_if(newSections.begin(), newSections.end(),
                                  [&](const auto& sec) { return sec.first == key.sSection; });
        if (itNew == newSections.end())
            itNew = newSections.insert(newSections.end(), {key.sSection, {}});
        itNew->second.push_back(sLine);
    }

    std::string sText;
    sText.reserve(sOldText.size() + 64 * (newSections.size() + newKeysAfter.size()) + 1024);
    bool boAnyLine = false;
    const auto putNew = [&](const std::string& sLine) {
        sText += sLine;
        sText += sEnd;
        boAnyLine = true;
    };
    const auto putNewSections = [&] {
        for (const auto& [sSection, lsKeys] : newSections) {
            if (boAnyLine)
                sText += sEnd + sEnd; // two blank lines between sections
            putNew('[' + sSection + ']');
            for (const std::string& sLine : lsKeys)
                putNew(sLine);
        }
        newSections.clear();
    };
    if (!oLastEntry && !ls.empty()) {
        // Only comments and blank lines: they stay at the top, the sections follow them.
        for (const TLine& l : ls)
            sText += l.sText + l.sEnd;
        if (ls.back().sEnd.empty())
            sText += sEnd;
        boAnyLine = true;
        ls.clear();
    }
    for (std::size_t i = 0; i < ls.size(); ++i) {
        TLine& l = ls[i];
        const auto itKeys = newKeysAfter.find(i);
        const bool boAfter = itKeys != newKeysAfter.end() || (oLastEntry && i == *oLastEntry);
        if (boAfter && l.sEnd.empty() && (itKeys != newKeysAfter.end() || !newSections.empty()))
            l.sEnd = sEnd; // a last line without its end gets one before new lines follow
        sText += l.sText + l.sEnd;
        boAnyLine = true;
        if (itKeys != newKeysAfter.end())
            for (const std::string& sLine : itKeys->second)
                putNew(sLine);
        if (oLastEntry && i == *oLastEntry)
            putNewSections();
    }
    putNewSections(); // a file with no lines at all
    return sText;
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
    // Its address may hold a user name and password: only its owner reads it.
    sReason = sWriteFileAtomically(sPath, QByteArrayView(oText->data(), qsizetype(oText->size())),
                                   TDiskSync::kSync, TFileAccess::kOwnerOnly);
    return sReason.isEmpty();
}
