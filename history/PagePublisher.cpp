/*
 * Draws the history views, encodes them as PNG and writes them and the page, gathering each
 * failure as text. Queued work passes through one waiting request and one flushed-log path, both
 * guarded by m_mutex; a single worker takes them out and does the slow part with the mutex
 * released. The day view is scanned from the log with a cursor kept between publishes, the longer
 * ones are filled from the summary. The cursor, the summary and the record of the last long
 * drawing have no lock, because in queued use only the worker touches them.
 */
#include "history/PagePublisher.h"

#include "files/AtomicFile.h"
#include "history/HistoryCsv.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {

QString sWriteOrWhy(const QString& sPath, const QByteArray& ba)
{
    // An empty array means that encoding failed; returning here leaves the file at sPath as it
    // was.
    if (ba.isEmpty())
        return QStringLiteral("%1: the image could not be encoded").arg(sPath);
    const QString sWhy = sWriteFileAtomically(sPath, ba);
    return sWhy.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(sPath, sWhy);
}

} // namespace

// The scan starts early enough for the view that reaches back furthest, and hands each record to
// the columns of every view.
TRenderedViews RenderViews(const std::vector<EHistoryView>& lViews, TRealMinute iNow,
                           const std::string& sLogPath, const std::vector<std::string>& lsUnflushed,
                           const TChartStyle& style, TLogCursor* pCursor)
{
    std::vector<std::unique_ptr<THistoryColumns>> lcols;
    TRealMinute iEarliest = kNoMinute;
    for (EHistoryView e : lViews) {
        lcols.push_back(std::make_unique<THistoryColumns>(ViewRange(e, iNow)));
        const TRealMinute iFrom = lcols.back()->Range().iFrom;
        // kNoMinute is the smallest value there is, so without this test std::min would keep it
        // and no view's start would count.
        iEarliest = iEarliest == kNoMinute ? iFrom : std::min(iEarliest, iFrom);
    }
    // The cursor counts local stamps: a local minute is never more than a day from its
    // real one.
    const TLocalMinute iWantFrom = LocalOfReal(iEarliest).iLocal - kMinutesPerDay;
    // One tracker serves the log and then the unflushed records, so the latter are placed with the
    // state that the log's last records left. The two scans must stay in this order.
    TUtcOffsetTracker offsets;
    const auto add = [&](const TLogRecord& r) {
        const TRealMinute iAt = offsets.iRealMinuteOf(r);
        for (const auto& p : lcols)
            p->Add(r, iAt);
    };
    TRenderedViews out;
    const TLogScan scan = ScanDataLog(sLogPath, add, pCursor, iWantFrom);
    // A log that does not exist passes without an error; one that exists but cannot be opened is
    // reported.
    if (!scan.boOpened && QFileInfo::exists(QString::fromStdString(sLogPath)))
        out.sError = QStringLiteral("the data log %1 could not be read: %2")
                         .arg(QString::fromStdString(sLogPath), QString::fromStdString(scan.sError));
    TLogScan memo;
    ScanLogLines(lsUnflushed, add, memo);
    // Charts are drawn even after an error, so limg has an image for each view and callers may
    // index it by the view's position.
    for (std::size_t i = 0; i < lViews.size(); ++i)
        out.limg.push_back(RenderHistoryChart(
            *lcols[i], style, sChartTitle(QLatin1String(sViewTitle(lViews[i])), lcols[i]->Range())));
    return out;
}

TRenderedViews RenderViewsFromSummary(const std::vector<EHistoryView>& lViews, TRealMinute iNow,
                                      const std::string& sLogPath,
                                      const std::vector<std::string>& lsUnflushed, const TChartStyle& style,
                                      THistorySummary& summary)
{
    TRenderedViews out;
    const QString sLog = QString::fromStdString(sLogPath);
    // The update comes before any column is filled, so that the summary covers the lines flushed
    // since. The unflushed records are added separately below; one that was also in the log would
    // count twice.
    const THistorySummary::TUpdate u = summary.Update(sLogPath);
    if (!u.sLogError.isEmpty())
        out.sError = QStringLiteral("the data log %1 could not be read: %2").arg(sLog, u.sLogError);
    std::vector<std::unique_ptr<THistoryColumns>> lcols;
    for (EHistoryView e : lViews) {
        lcols.push_back(std::make_unique<THistoryColumns>(ViewRange(e, iNow)));
        if (u.sLogError.isEmpty() && u.e != THistorySummary::EUpdate::NoLog) {
            const QString sWhy = summary.FillColumns(sLogPath, *lcols.back());
            // Only the first reason is kept, but the remaining views are still filled and drawn.
            if (!sWhy.isEmpty() && out.sError.isEmpty())
                out.sError = QStringLiteral("the data log %1 could not be read: %2").arg(sLog, sWhy);
        }
    }
    TUtcOffsetTracker offsets;
    TLogScan memo;
    ScanLogLines(
        lsUnflushed,
        [&](const TLogRecord& r) {
            const TRealMinute iAt = offsets.iRealMinuteOf(r);
            for (const auto& p : lcols)
                p->Add(r, iAt);
        },
        memo);
    for (std::size_t i = 0; i < lViews.size(); ++i)
        out.limg.push_back(RenderHistoryChart(
            *lcols[i], style, sChartTitle(QLatin1String(sViewTitle(lViews[i])), lcols[i]->Range())));
    return out;
}

TPagePublisher::TPagePublisher(std::function<void()> onDone) : m_onDone(std::move(onDone)) {}

TPagePublisher::~TPagePublisher()
{
    {
        // The flag is set under the mutex, so the worker cannot miss it between testing its
        // condition and going to sleep. The join then waits for the work in hand, its onDone call
        // included, before the members go.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_boStop = true;
        m_orqWaiting.reset();
    }
    m_cv.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void TPagePublisher::Publish(TPublishRequest rq)
{
    Queue(std::move(rq), true);
}

void TPagePublisher::PublishPage(TPublishRequest rq)
{
    Queue(std::move(rq), false);
}

void TPagePublisher::NoteLogFlushed(const std::string& sLogPath)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // A later path replaces one still waiting; several flushes of one log thus cost a single
        // update.
        m_osFlushedLog = sLogPath;
        if (!m_worker.joinable())
            m_worker = std::thread([this] { Work(); });
    }
    m_cv.notify_all();
}

void TPagePublisher::Queue(TPublishRequest&& rq, bool boViews)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Must run before m_orqWaiting is replaced, as it asks whether a request really waits; the
        // flag keeps its old value after the worker takes one. Views waiting and then a page alone
        // gives true; the same page with nothing waiting gives false.
        m_boWaitingViews = (m_orqWaiting && m_boWaitingViews) || boViews;
        m_orqWaiting = std::move(rq);
        // Tested and started under the mutex, so two callers cannot both start a worker.
        if (!m_worker.joinable())
            m_worker = std::thread([this] { Work(); });
    }
    // The worker and WaitUntilIdle sleep on the same condition variable; waking just one could
    // wake the wrong one.
    m_cv.notify_all();
}

void TPagePublisher::Work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_cv.wait(lock,
                  [this] { return m_boStop || m_orqWaiting.has_value() || m_osFlushedLog.has_value(); });
        if (m_boStop)
            return;
        // A waiting request goes first; the flushed log stays noted until no request waits.
        if (!m_orqWaiting) {
            // Only the summary to bring up to date; a failure shows at the next views.
            const std::string sLog = std::move(*m_osFlushedLog);
            m_osFlushedLog.reset();
            m_boBusy = true;
            lock.unlock();
            m_summary.Update(sLog);
            lock.lock();
            m_boBusy = false;
            m_cv.notify_all();
            continue;
        }
        const TPublishRequest rq = std::move(*m_orqWaiting);
        const bool boViews = m_boWaitingViews;
        m_orqWaiting.reset();
        // Set before the mutex is released, so WaitUntilIdle sees no gap between the emptied slot
        // and the running work.
        m_boBusy = true;
        lock.unlock();
        QStringList lsWhy;
        // An exception that left the thread's function would end the program; here it becomes a
        // failure text like the others.
        try {
            lsWhy = boViews ? lsPublish(rq) : lsPublishPage(rq);
        } catch (const std::exception& e) {
            lsWhy << QString::fromLocal8Bit(e.what());
        }
        lock.lock();
        // Stored before onDone runs, so that the callback can already take it. A result nobody
        // took is overwritten.
        m_olsFailures = lsWhy;
        if (m_onDone) {
            // The callback may queue work or take the failures, and both lock this mutex. m_boBusy
            // stays set meanwhile, so a callback that called WaitUntilIdle would wait for itself.
            lock.unlock();
            m_onDone();
            lock.lock();
        }
        m_boBusy = false;
        m_cv.notify_all();
    }
}

std::optional<QStringList> TPagePublisher::oTakeFailures()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::optional<QStringList> o = std::move(m_olsFailures);
    // Moving from an optional leaves it holding a value; without the reset the next call would
    // report an outcome again.
    m_olsFailures.reset();
    return o;
}

void TPagePublisher::WaitUntilIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return !m_boBusy && !m_orqWaiting.has_value() && !m_osFlushedLog.has_value(); });
}

QStringList TPagePublisher::lsPublish(const TPublishRequest& rq)
{
    QStringList lsWhy;
    const TRealMinute iNow = iRealMinuteOf(rq.dtNow);
    const TPublishedFiles files = PublishedFilesFor(rq.sImageBase);

    // Images are found by position in lViews, file names by the view's enum value. A failed file
    // does not stop the others.
    auto write = [&](const std::vector<EHistoryView>& lViews, const TRenderedViews& r) {
        if (!r.sError.isEmpty())
            lsWhy << r.sError;
        for (std::size_t i = 0; i < lViews.size(); ++i) {
            const QString sWhy = sWriteOrWhy(files.sView[std::size_t(lViews[i])], PngBytes(r.limg[i]));
            if (!sWhy.isEmpty())
                lsWhy << sWhy;
        }
    };
    write({EHistoryView::Day},
          RenderViews({EHistoryView::Day}, iNow, rq.sLogPath, rq.lsUnflushed, rq.style, &m_dayCursor));

    // Drawn at 12:00:00, the long views are due again at 13:00:00, not at 12:59:59. The test for
    // an earlier time covers a clock set back, which would otherwise hold them up until it caught
    // up.
    const bool boLongDue = !m_odtLongViewsDrawn || m_sLongViewsBase != rq.sImageBase ||
                           rq.dtNow < *m_odtLongViewsDrawn ||
                           m_odtLongViewsDrawn->secsTo(rq.dtNow) >= kLongViewsPeriodSeconds;
    if (boLongDue) {
        // Counts the failures so far, so that a failed day view does not make the long views count
        // as failed.
        const qsizetype nBefore = lsWhy.size();
        const std::vector<EHistoryView> lLong{EHistoryView::Week, EHistoryView::Month, EHistoryView::Year};
        write(lLong, RenderViewsFromSummary(lLong, iNow, rq.sLogPath, rq.lsUnflushed, rq.style, m_summary));
        // A view that failed is tried again at the next publish.
        if (lsWhy.size() == nBefore) {
            m_odtLongViewsDrawn = rq.dtNow;
            m_sLongViewsBase = rq.sImageBase;
        }
    }
    // The page comes last, when the images it shows have been attempted, and is written even if
    // some of them failed.
    lsWhy << lsPublishPage(rq);
    return lsWhy;
}

QStringList TPagePublisher::lsPublishPage(const TPublishRequest& rq) const
{
    const TPublishedFiles files = PublishedFilesFor(rq.sImageBase);
    TPageFacts facts = rq.facts;
    // Names without their directory, as the page refers to images beside itself.
    facts.sStripChartFile = QFileInfo(rq.sImageFile).fileName();
    for (std::size_t i = 0; i < files.sView.size(); ++i)
        facts.sViewFile[i] = QFileInfo(files.sView[i]).fileName();
    const QString sWhy = sWriteOrWhy(files.sPage, PublishedPageHtml(facts));
    return sWhy.isEmpty() ? QStringList() : QStringList{sWhy};
}
