#pragma once
// The web page published beside the graph image: the device and the user's note, the
// last reading and the last failed one, the values as last read, the strip chart and the
// four history views. It reloads itself every minute, loads nothing from elsewhere, and
// escapes every text that comes from the device or the settings. Every time on it
// carries its UTC offset. One small inline script turns the mark stale when the page
// itself has grown older than the stale period by the visitor's clock: a page that
// GX512 stopped rewriting says so. Without script the page reads as it was written. It
// fits a phone's width: a viewport tag, images that keep their aspect, text that wraps.

#include "history/HistoryColumns.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <string>

inline constexpr int kPageRefreshSeconds = 60;
inline constexpr int kReadPeriodsUntilStale = 3;

// The files published for the image whose name without its extension is sImageBase
// ("/srv/www/tmp" for "/srv/www/tmp.jpg"): "<base>.html" and "<base>-day.png" and so on,
// in the image's folder. A page that would be called index.html, or a base with no name
// of its own, gets "-gx512" after the base instead, so no page of the user's is replaced.
struct TPublishedFiles {
    QString sPage;
    std::array<QString, 4> sView; // day, week, month, year
};
TPublishedFiles PublishedFilesFor(const QString& sImageBase);

struct TPageFacts {
    QString sDeviceAddress;
    QString sNote;
    QString sInfoURL; // the information address from the settings; empty: none
    QDateTime dtWritten;
    std::optional<QDateTime> odtLastReading;
    std::optional<QDateTime> odtLastFailedRead;
    std::array<std::string, kNumericChannels> sValue;   // the fields as the device sent them (bytes)
    std::array<bool, kNumericChannels> boValueFailed{}; // the field was no number: a partial reading
    bool boFlag = false;
    // The graph captions as the settings hold them: reference level 0, channel 1,
    // reference level 1, channel 3 (see ChannelNamesOf in HistoryChart.h).
    std::array<QString, kNumericChannels> sCaption;
    std::array<QString, 2> sOwnName; // names of channels 0 and 2; empty: "channel 0", "channel 2"

    int iReadPeriodSeconds = 18;
    QString sStripChartFile; // file names, in the page's folder
    std::array<QString, 4> sViewFile;
};

// True when there is no reading, or the last is older than three read periods.
bool boReadingIsStale(const TPageFacts& f);
// The age past which the page calls itself stale when nothing rewrote it: three read periods.
int iStaleAfterSeconds(const TPageFacts& f);

QString sHtmlEscaped(const QString& s);

// The page as UTF-8 bytes.
QByteArray PublishedPageHtml(const TPageFacts& f);
