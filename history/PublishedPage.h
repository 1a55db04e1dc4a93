#pragma once
// The web page published in the publish folder: the device and the user's note, the last
// reading and the last failed one, the values as last read, the strip chart and the four
// history views. It reloads itself every minute, loads nothing from elsewhere, and
// escapes every text that comes from the device or the settings. Every time on it
// carries its UTC offset. One small inline script turns the mark stale when the page
// itself has grown older than the stale period by the visitor's clock: a page that
// GX512 stopped rewriting says so. Without script the page reads as it was written. It
// fits a phone's width: a viewport tag, each view drawn for a phone's width as well
// (chosen by the browser), text that wraps. Under each view, the time it was drawn and a
// table of each channel's least, mean, greatest and last value over its span.

#include "history/HistoryColumns.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string>

inline constexpr int kPageRefreshSeconds = 60;
inline constexpr int kReadPeriodsUntilStale = 3;

// The published files live in a folder of their own ("public" in the working folder), so
// that a web server given that folder serves the page and nothing else of GX512's: never
// the data log, the scratch page or the journal. In it: "index.html", the strip chart as
// "strip-chart.jpg", and each view twice, "day.png" for a wide screen and
// "day-narrow.png" for a phone, and so on for week, month and year.
inline constexpr const char* ksPublishFolderName = "public";

struct TPublishedFiles {
    QString sFolder;
    QString sPage;
    QString sStripChart;
    std::array<QString, 4> sView;       // day, week, month, year
    std::array<QString, 4> sNarrowView; // the same for a phone's width
    // The file names alone, the page first: all that a server of the folder serves.
    QStringList lsFileNames() const;
};
TPublishedFiles PublishedFilesIn(const QString& sFolder);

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

    std::array<QString, kNumericChannels> sUnit; // each channel's unit; empty: none

    int iReadPeriodSeconds = 18;
    QString sStripChartFile; // file names, in the page's folder
    std::array<QString, 4> sViewFile;
    std::array<QString, 4> sNarrowViewFile; // empty: none

    // What each view showed when it was last drawn; nothing drawn yet: no time, no table.
    struct TViewFacts {
        std::optional<QDateTime> odtDrawn;
        std::array<TChannelStats, kNumericChannels> stats{};
    };
    std::array<TViewFacts, 4> view;
};

// True when there is no reading, or the last is older than three read periods.
bool boReadingIsStale(const TPageFacts& f);
// The age past which the page calls itself stale when nothing rewrote it: three read periods.
int iStaleAfterSeconds(const TPageFacts& f);

QString sHtmlEscaped(const QString& s);

// The page as UTF-8 bytes.
QByteArray PublishedPageHtml(const TPageFacts& f);
