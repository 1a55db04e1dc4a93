/*
 * Turns a publish request into image files and a page, either on the caller's thread or on one
 * worker thread that starts at the first queued call. Queue and NoteLogFlushed leave their work in
 * single waiting slots under the mutex; Work takes it out, unlocks, and runs the publish or the
 * summary update. A publish feeds log records and then unflushed ones into column sets, draws
 * these as charts, writes the images and lastly the page, which reports what was drawn. The drawn
 * views, the summary and the day cursor are used without the lock, so only one thread may publish
 * at a time.
 */
#include "history/PagePublisher.h"

#include "files/AtomicFile.h"
#include "graph/JpegExport.h"
#include "history/HistoryCsv.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <sys/stat.h>

namespace {

// Empty bytes are how both encoders' failures arrive here, and they stop before the write, so a
// file already at sPath keeps its content. The result is empty on success, otherwise the path
// followed by the reason.
QString sWriteOrWhy(const QString& sPath, const QByteArray& ba)
{
    if (ba.isEmpty())
        return QStringLiteral("%1: the image could not be encoded").arg(sPath);
    const QString sWhy = sWriteFileAtomically(sPath, ba);
    return sWhy.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(sPath, sWhy);
}

// The wide and the narrow chart of each view, and each view's figures.
void Draw(const std::vector<EHistoryView>& lViews, const std::vector<std::unique_ptr<THistoryColumns>>& lcols,
          const std::vector<std::unique_ptr<THistoryColumns>>& lcolsNarrow, const TChartStyle& style,
          TRenderedViews& out)
{
    // The lists run in parallel: entry i of each output belongs to lViews[i]. The figures come
    // from the wide columns alone, so only those need their last values filled in.
    for (std::size_t i = 0; i < lViews.size(); ++i) {
        const QString sTitle = sChartTitle(QLatin1String(sViewTitle(lViews[i])), lcols[i]->Range());
        out.limg.push_back(RenderHistoryChart(*lcols[i], style, sTitle));
        out.limgNarrow.push_back(RenderHistoryChart(*lcolsNarrow[i], style, sTitle, EChartSize::Narrow));
        out.lStats.push_back(StatsOf(*lcols[i]));
    }
}

// The buckets of the summary carry no last values: the log's records of the latest
// buckets in the columns' range give them, going back until every channel that has values
// in the range has its last one (an hour's buckets at most).
void NoteLastValues(THistorySummary& summary, const std::string& sLogPath, THistoryColumns& cols)
{
    const TTimeRange& range = cols.Range();
    // Buckets() may hold only the later part of the summary until Need has read back to the start
    // of the range. If that fails, the last values stay unset and the rest of the view is still
    // drawn.
    if (!summary.Need(range.iFrom))
        return;
    // Taken once before the loop: reading further records below adds last values only, and the
    // counts merely tell which channels have one to look for.
    const std::array<TChannelStats, kNumericChannels> stats = StatsOf(cols);
    const auto boAllHaveLast = [&] {
        for (int n = 0; n < kNumericChannels; ++n)
            if (stats[std::size_t(n)].n > 0 && !cols.oLastValue(n))
                return false;
        return true;
    };
    const std::vector<TSummaryBucket>& lb = summary.Buckets();
    int nRead = 0;
    // Newest bucket first, so the search ends as soon as the channels are satisfied, and a channel
    // silent for long cannot make it read the whole range.
    for (auto it = lb.rbegin(); it != lb.rend() && nRead < 6 && !boAllHaveLast(); ++it) {
        const TRealMinute iFrom = it->iKey * kSummaryBucketMinutes;
        // The end of the range is exclusive, so a bucket starting exactly there holds nothing of
        // it.
        if (iFrom >= range.iTo)
            continue;
        // Keys fall from here on, so no earlier bucket can reach the range either. With iFrom at
        // 1005, key 100 (minutes 1000 to 1009) is still read, while key 99 ends at 1000 and stops
        // the loop.
        if (iFrom + kSummaryBucketMinutes <= range.iFrom)
            break;
        // A bucket without readings is passed over before the count, so it uses up none of the log
        // reads allowed.
        if (it->col.nReadings == 0)
            continue;
        ++nRead;
        // The walk goes backwards in time, so each bucket gets a tracker of its own instead of one
        // whose state comes from later records.
        TUtcOffsetTracker offsets;
        ScanDataLogSpan(sLogPath, it->iFirstByte, it->iEndByte,
                        [&](const TLogRecord& r, std::uint64_t, std::uint64_t) {
                            cols.NoteLast(r, offsets.iRealMinuteOf(r));
                        });
    }
}

// Makes the publish folder when it is missing; why not, or empty.
QString sMakeFolder(const QString& sFolder)
{
    // An empty folder name stands for the current directory, since PublishedFilesIn then gives
    // bare file names; there is nothing to make.
    if (sFolder.isEmpty() || QFileInfo(sFolder).isDir())
        return {};
    // EEXIST counts as success because the folder can appear between the check above and this
    // call. Only the last part of the path is made: a missing parent is reported as an error.
    if (::mkdir(QFile::encodeName(sFolder).constData(), 0777) == 0 || errno == EEXIST)
        return {};
    return QStringLiteral("%1: the folder could not be made: %2")
        .arg(sFolder, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

// Reads the log itself rather than the summary, in one pass that feeds the wide and narrow columns
// of the views together. lViews must not be empty, as the start of the scan is worked out from the
// earliest view.
TRenderedViews RenderViews(const std::vector<EHistoryView>& lViews, TRealMinute iNow,
                           const std::string& sLogPath, const std::vector<std::string>& lsUnflushed,
                           const TChartStyle& style, TLogCursor* pCursor)
{
    std::vector<std::unique_ptr<THistoryColumns>> lcols, lcolsNarrow;
    TRealMinute iEarliest = kNoMinute;
    for (EHistoryView e : lViews) {
        lcols.push_back(std::make_unique<THistoryColumns>(ViewRange(e, iNow)));
        lcolsNarrow.push_back(std::make_unique<THistoryColumns>(ViewRange(e, iNow), kNarrowChartColumns));
        const TRealMinute iFrom = lcols.back()->Range().iFrom;
        // kNoMinute is the smallest 64-bit value, so a plain minimum would never leave it; the
        // first view therefore replaces it outright.
        iEarliest = iEarliest == kNoMinute ? iFrom : std::min(iEarliest, iFrom);
    }
    // The cursor counts local stamps: a local minute is never more than a day from its
    // real one.
    const TLocalMinute iWantFrom = LocalOfReal(iEarliest).iLocal - kMinutesPerDay;
    // One tracker serves both the log and the unflushed records, so the latter are placed in real
    // time as the continuation of the former.
    TUtcOffsetTracker offsets;
    const auto add = [&](const TLogRecord& r) {
        const TRealMinute iAt = offsets.iRealMinuteOf(r);
        for (const auto& p : lcols)
            p->Add(r, iAt);
        for (const auto& p : lcolsNarrow)
            p->Add(r, iAt);
    };
    TRenderedViews out;
    const TLogScan scan = ScanDataLog(sLogPath, add, pCursor, iWantFrom);
    // A log that does not exist leaves sError empty, and the charts then show just the unflushed
    // records.
    if (!scan.boOpened && QFileInfo::exists(QString::fromStdString(sLogPath)))
        out.sError = QStringLiteral("the data log %1 could not be read: %2")
                         .arg(QString::fromStdString(sLogPath), QString::fromStdString(scan.sError));
    TLogScan memo;
    // These records are newer than those in the log, so they must follow the scan for the tracker
    // to see the stamps in order.
    ScanLogLines(lsUnflushed, add, memo);
    Draw(lViews, lcols, lcolsNarrow, style, out);
    return out;
}

// Brings the summary up to date once, fills each view's columns from it, then adds the unflushed
// records, which the summary cannot contain yet.
TRenderedViews RenderViewsFromSummary(const std::vector<EHistoryView>& lViews, TRealMinute iNow,
                                      const std::string& sLogPath,
                                      const std::vector<std::string>& lsUnflushed, const TChartStyle& style,
                                      THistorySummary& summary)
{
    TRenderedViews out;
    const QString sLog = QString::fromStdString(sLogPath);
    // This must come before FillColumns, which relies on the buckets matching the log as it now
    // stands.
    const THistorySummary::TUpdate u = summary.Update(sLogPath);
    if (!u.sLogError.isEmpty())
        out.sError = QStringLiteral("the data log %1 could not be read: %2").arg(sLog, u.sLogError);
    std::vector<std::unique_ptr<THistoryColumns>> lcols, lcolsNarrow;
    for (EHistoryView e : lViews) {
        lcols.push_back(std::make_unique<THistoryColumns>(ViewRange(e, iNow)));
        lcolsNarrow.push_back(std::make_unique<THistoryColumns>(ViewRange(e, iNow), kNarrowChartColumns));
        // Without a readable log the columns stay empty, but the views are still drawn with the
        // unflushed records.
        if (u.sLogError.isEmpty() && u.e != THistorySummary::EUpdate::NoLog) {
            for (THistoryColumns* p : {lcols.back().get(), lcolsNarrow.back().get()}) {
                const QString sWhy = summary.FillColumns(sLogPath, *p);
                // The first reason is kept; the other columns read the same log and would mostly
                // repeat it.
                if (!sWhy.isEmpty() && out.sError.isEmpty())
                    out.sError = QStringLiteral("the data log %1 could not be read: %2").arg(sLog, sWhy);
            }
            NoteLastValues(summary, sLogPath, *lcols.back());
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
            for (const auto& p : lcolsNarrow)
                p->Add(r, iAt);
        },
        memo);
    Draw(lViews, lcols, lcolsNarrow, style, out);
    return out;
}

TPagePublisher::TPagePublisher(std::function<void()> onDone) : m_onDone(std::move(onDone)) {}

// Stopping is flagged under the lock so that the worker cannot miss it between testing its
// condition and going to sleep. The join comes after the lock is released, because the worker
// needs the mutex to finish its work.
TPagePublisher::~TPagePublisher()
{
    {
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
        // A single slot: several flushes noted while the worker is busy end in one update, for the
        // path noted last.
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
        // Must precede the assignment below, which fills the slot. The old flag counts only while
        // a request still waits, since Work does not clear it. Views waiting plus a page alone
        // gives views with the newer request; a page after the views were taken gives just a page.
        m_boWaitingViews = (m_orqWaiting && m_boWaitingViews) || boViews;
        m_orqWaiting = std::move(rq);
        if (!m_worker.joinable())
            m_worker = std::thread([this] { Work(); });
    }
    m_cv.notify_all();
}

void TPagePublisher::Work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_cv.wait(lock,
                  [this] { return m_boStop || m_orqWaiting.has_value() || m_osFlushedLog.has_value(); });
        // Tested before anything that waits, so a stop drops a noted flush as well as a request.
        if (m_boStop)
            return;
        // A waiting request goes first; the noted flush stays in its slot and is taken up on a
        // later round.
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
        // Moving out of an optional leaves it engaged, so without the reset the same request would
        // run again.
        m_orqWaiting.reset();
        m_boBusy = true;
        lock.unlock();
        QStringList lsWhy;
        // An exception that escaped the thread function would end the program; here it becomes a
        // reason in the failure list.
        try {
            lsWhy = boViews ? lsPublish(rq) : lsPublishPage(rq);
        } catch (const std::exception& e) {
            lsWhy << QString::fromLocal8Bit(e.what());
        }
        lock.lock();
        m_olsFailures = lsWhy;
        // Called without the lock so that it may call oTakeFailures or queue more work. The busy
        // flag is still set, so WaitUntilIdle returns only after the callback has, and must not be
        // called from inside it.
        if (m_onDone) {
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
    // Needed because the moved-from optional still holds a list: the next call would return that
    // instead of nothing.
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
    if (const QString sWhy = sMakeFolder(rq.sPublishFolder); !sWhy.isEmpty())
        return {sWhy};
    QStringList lsWhy;
    const TRealMinute iNow = iRealMinuteOf(rq.dtNow);
    const TPublishedFiles files = PublishedFilesIn(rq.sPublishFolder);
    if (m_sViewsFolder != rq.sPublishFolder) {
        m_view = {}; // another folder: every view is drawn there anew
        m_sViewsFolder = rq.sPublishFolder;
    }

    if (!rq.imgStripChart.isNull()) {
        const TJpegResult jpeg = EncodeImageAsJpeg(rq.imgStripChart);
        const QString sWhy = sWriteOrWhy(
            files.sStripChart, jpeg.boOk() ? QByteArray(reinterpret_cast<const char*>(jpeg.bytes.data()),
                                                        qsizetype(jpeg.bytes.size()))
                                           : QByteArray());
        // A failed strip chart does not end the publish; the views and the page are still
        // attempted.
        if (!sWhy.isEmpty())
            lsWhy << sWhy;
    }

    // Images are indexed by position in lViews, files and view facts by the enumerator's value.
    // PublishedFilesIn names the files in the order of kHistoryViews, so the enumerators must keep
    // to that order.
    auto write = [&](const std::vector<EHistoryView>& lViews, const TRenderedViews& r) {
        if (!r.sError.isEmpty())
            lsWhy << r.sError;
        for (std::size_t i = 0; i < lViews.size(); ++i) {
            const std::size_t iView = std::size_t(lViews[i]);
            const qsizetype nBefore = lsWhy.size();
            for (const auto& [sPath, img] : {std::pair{files.sView[iView], r.limg[i]},
                                             std::pair{files.sNarrowView[iView], r.limgNarrow[i]}})
                if (const QString sWhy = sWriteOrWhy(sPath, PngBytes(img)); !sWhy.isEmpty())
                    lsWhy << sWhy;
            // A view that failed is tried again at the next publish.
            if (lsWhy.size() == nBefore && r.sError.isEmpty())
                m_view[iView] = {rq.dtNow, r.lStats[i]};
        }
    };
    // The day view at every publish: it follows each flush of the log.
    write({EHistoryView::Day},
          RenderViews({EHistoryView::Day}, iNow, rq.sLogPath, rq.lsUnflushed, rq.style, &m_dayCursor));

    // A view is due when it was never drawn here, when the clock has gone back behind its drawing
    // time, or when its age reaches the period: at 3600 s the week view is drawn, at 3599 s it is
    // not.
    const auto due = [&](EHistoryView e, int iPeriodSeconds) {
        const std::optional<QDateTime>& o = m_view[std::size_t(e)].odtDrawn;
        return !o || rq.dtNow < *o || o->secsTo(rq.dtNow) >= iPeriodSeconds;
    };
    std::vector<EHistoryView> lLong;
    if (due(EHistoryView::Week, kWeekViewPeriodSeconds))
        lLong.push_back(EHistoryView::Week);
    for (EHistoryView e : {EHistoryView::Month, EHistoryView::Year})
        if (due(e, kMonthAndYearViewsPeriodSeconds))
            lLong.push_back(e);
    if (!lLong.empty())
        write(lLong, RenderViewsFromSummary(lLong, iNow, rq.sLogPath, rq.lsUnflushed, rq.style, m_summary));
    // The page goes last so that it carries the drawing times and figures just noted in m_view.
    lsWhy << lsPublishPage(rq);
    return lsWhy;
}

QStringList TPagePublisher::lsPublishPage(const TPublishRequest& rq) const
{
    if (const QString sWhy = sMakeFolder(rq.sPublishFolder); !sWhy.isEmpty())
        return {sWhy};
    const TPublishedFiles files = PublishedFilesIn(rq.sPublishFolder);
    TPageFacts facts = rq.facts;
    facts.sStripChartFile = QFileInfo(files.sStripChart).fileName();
    for (std::size_t i = 0; i < files.sView.size(); ++i) {
        facts.sViewFile[i] = QFileInfo(files.sView[i]).fileName();
        facts.sNarrowViewFile[i] = QFileInfo(files.sNarrowView[i]).fileName();
    }
    // Figures drawn into another folder would not match the images beside this page, so then the
    // request's own view facts stand.
    if (m_sViewsFolder == rq.sPublishFolder)
        facts.view = m_view;
    const QString sWhy = sWriteOrWhy(files.sPage, PublishedPageHtml(facts));
    return sWhy.isEmpty() ? QStringList() : QStringList{sWhy};
}
