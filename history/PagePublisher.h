#pragma once
// Publishes the page and the four history views beside the graph image. The day view is
// drawn at every publish from the log's last day; the week, month and year views at most
// once an hour, from the summary beside the log (HistorySummary.h), which each such
// publish first brings up to date. Each file is written whole or not at all.

#include "history/DataLogReader.h"
#include "history/HistoryChart.h"
#include "history/HistorySummary.h"
#include "history/PublishedPage.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

inline constexpr int kLongViewsPeriodSeconds = 3600;

struct TPublishRequest {
    QString sImageBase;                   // the image's path without its extension
    QString sImageFile;                   // the image's path as saved
    std::string sLogPath;                 // the data-log file; a missing one holds no records yet
    std::vector<std::string> lsUnflushed; // records still waiting for the log
    QDateTime dtNow;
    TChartStyle style;
    TPageFacts facts; // its file names are filled in here
};

class TPagePublisher {
public:
    // The views that are due, then the page. Returns why any file was not written.
    QStringList lsPublish(const TPublishRequest& rq);
    // The page alone.
    QStringList lsPublishPage(const TPublishRequest& rq) const;

private:
    TLogCursor m_dayCursor; // where the day view's scan starts
    THistorySummary m_summary; // the longer views read it, and the log at their edges
    std::optional<QDateTime> m_odtLongViewsDrawn;
    QString m_sLongViewsBase;
};

// Draws the views of lViews ending with the real minute iNow from the log and the unflushed
// records; one pass over the log. sError says why the log could not be read (a missing
// log is no error). The charts are in the order of lViews.
struct TRenderedViews {
    std::vector<QImage> limg;
    QString sError;
};
TRenderedViews RenderViews(const std::vector<EHistoryView>& lViews, TRealMinute iNow,
                           const std::string& sLogPath, const std::vector<std::string>& lsUnflushed,
                           const TChartStyle& style, TLogCursor* pCursor = nullptr);
// The same from the summary, which is first brought up to date with the log.
TRenderedViews RenderViewsFromSummary(const std::vector<EHistoryView>& lViews, TRealMinute iNow,
                                      const std::string& sLogPath, const std::vector<std::string>& lsUnflushed,
                                      const TChartStyle& style, THistorySummary& summary);
