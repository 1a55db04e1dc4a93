#pragma once
// Publishes the page, the strip chart and the four history views into the publish folder
// (PublishedPage.h), made when missing. At each publish with views the strip chart and
// the day view are drawn (the day from the log's last day), the week view when it is an
// hour old, the month and year views when they are a day old, from the summary beside
// the log (HistorySummary.h), which each such publish first brings up to date. Each view
// is drawn for a wide screen and for a phone's width; the page says when each was drawn
// and what each channel's least, mean, greatest and last value were over its span. Each
// file is written whole or not at all.

#include "history/DataLogReader.h"
#include "history/HistoryChart.h"
#include "history/HistorySummary.h"
#include "history/PublishedPage.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

inline constexpr int kWeekViewPeriodSeconds = 3600;
inline constexpr int kMonthAndYearViewsPeriodSeconds = 86400;

struct TPublishRequest {
    QString sPublishFolder;               // where the page and its images go (made when missing)
    QImage imgStripChart;                 // the strip chart as it stands; null: its file is left as it is
    std::string sLogPath;                 // the data-log file; a missing one holds no records yet
    std::vector<std::string> lsUnflushed; // records still waiting for the log
    QDateTime dtNow;
    TChartStyle style;
    TPageFacts facts; // its file names and views are filled in here
};

class TPagePublisher {
public:
    // onDone, when given, is called on the worker thread after each piece of work that
    // Publish or PublishPage queued; a caller posts it to its own thread from there and
    // takes the outcome with oTakeFailures.
    explicit TPagePublisher(std::function<void()> onDone = {});
    ~TPagePublisher(); // finishes the work in hand, drops what waits, stops the worker
    TPagePublisher(const TPagePublisher&) = delete;
    TPagePublisher& operator=(const TPagePublisher&) = delete;

    // The same work as lsPublish and lsPublishPage, on a worker thread of the publisher's
    // own: they return at once. One piece of work runs at a time; of those that wait,
    // only the newest is kept (a page alone waiting behind views makes them the newest
    // request's views).
    void Publish(TPublishRequest rq);
    void PublishPage(TPublishRequest rq);
    // The data log has had records flushed to it: the worker brings the summary beside
    // it up to date, when it has nothing else to do.
    void NoteLogFlushed(const std::string& sLogPath);
    // Why the files of the last piece of work finished since the last call were not all
    // written (an empty list: all were); nothing when none has finished since.
    std::optional<QStringList> oTakeFailures();
    // Waits until no work runs or waits (for a clean end, and for tests).
    void WaitUntilIdle();

    // The views that are due, then the page, on the caller's thread. Returns why any
    // file was not written. Not to be mixed with the queued calls above.
    QStringList lsPublish(const TPublishRequest& rq);
    // The page alone.
    QStringList lsPublishPage(const TPublishRequest& rq) const;

private:
    void Queue(TPublishRequest&& rq, bool boViews);
    void Work();

    TLogCursor m_dayCursor;                       // where the day view's scan starts
    THistorySummary m_summary;                    // the longer views read it, and the log at their edges
    std::array<TPageFacts::TViewFacts, 4> m_view; // what each view showed when last drawn
    QString m_sViewsFolder;                       // the folder they were drawn into

    // The worker and what it shares with the caller.
    std::function<void()> m_onDone;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::optional<TPublishRequest> m_orqWaiting;
    bool m_boWaitingViews = false;
    std::optional<std::string> m_osFlushedLog;
    bool m_boBusy = false;
    bool m_boStop = false;
    std::optional<QStringList> m_olsFailures;
    std::thread m_worker; // started on the first queued call
};

// Draws the views of lViews ending with the real minute iNow from the log and the unflushed
// records; one pass over the log. sError says why the log could not be read (a missing
// log is no error). The charts are in the order of lViews.
struct TRenderedViews {
    std::vector<QImage> limg;       // wide
    std::vector<QImage> limgNarrow; // for a phone's width
    std::vector<std::array<TChannelStats, kNumericChannels>> lStats;
    QString sError;
};
TRenderedViews RenderViews(const std::vector<EHistoryView>& lViews, TRealMinute iNow,
                           const std::string& sLogPath, const std::vector<std::string>& lsUnflushed,
                           const TChartStyle& style, TLogCursor* pCursor = nullptr);
// The same from the summary, which is first brought up to date with the log.
TRenderedViews RenderViewsFromSummary(const std::vector<EHistoryView>& lViews, TRealMinute iNow,
                                      const std::string& sLogPath,
                                      const std::vector<std::string>& lsUnflushed, const TChartStyle& style,
                                      THistorySummary& summary);
