#pragma once
// The harvest without any window: the timer, the cycle and its state, the schedule and
// the calendar, the fetch, the decode, the record buffer and the data log, the strip
// chart's picture and its export, the published page and the metrics. It runs the same
// with the windows attached (they show what its signals say) or alone, as the service.
//
// It reads its settings from a snapshot that its owner updates, never from a control.
// It tells its user through the signal Message, which the view shows as it can; a message
// raised during a cycle step is emitted once the step has returned (a queued call, in the
// order raised), so no box holds a cycle.

#include "core/Guarded.h"
#include "core/Harvest.h"
#include "core/HarvestCalendar.h"
#include "core/Messages.h"
#include "core/RecordBuffer.h"
#include "cycle/ClockJump.h"
#include "cycle/HttpFetch.h"
#include "decode/ChannelTable.h"
#include "files/FlushFault.h"
#include "graph/Colour.h"
#include "metrics/MetricsState.h"
#include "settings/SettingsFile.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QTimer;
class TMetricsServer;
class TPagePublisher;
class TTextFileNS4;
class THarvestDataLog;
struct TPublishRequest;

inline constexpr int kChannels = kSettingsChannels; // channel slots 0..7, of which the device fills 0..4
static_assert(kChannels == kChannelSlots, "the channel table has a slot per channel key of the settings");
inline constexpr int kDevices = 1; // devices 0..bDeviceIndexMax
inline constexpr const char* kScratchFileGX512WebAsFetched = "ScratchFileGX512.txt";

// The strip chart's colours (its size is in core/Harvest.h).
inline constexpr TColor kclGraphBG = RGBToColor(0xFF, 0xFF, 0xFF);  // background and outline
inline constexpr TColor kclGraphMnB = RGBToColor(0xFF, 0x00, 0xFF); // midnight bar
inline constexpr TColor kclGraphHHB = RGBToColor(0x80, 0x80, 0x80); // six-hour bar

// The raw-page view shows at most this many lines of a page, and says how many more.
inline constexpr int kiRawPageLinesShown = 1000;

// The error code of a fetch whose own step failed: the cycle ends there, as an error ends it.
inline constexpr std::uint8_t kbFetchStepFailed = 255;

// What a test replaces: the clock, the settings folder, the HTTP time-out.
struct TGX512Seams {
    std::function<QDateTime()> clock; // local date and time; empty: the system clock
    QString sSettingsFolder;          // empty: chosen by sSettingsFileFor
    std::chrono::milliseconds msHttpTimeout = kmsHttpTimeoutDefault; // each wait for data from the device
    std::chrono::milliseconds msCyclePeriod{kCyclePeriodMs};         // between ticks of Timer1
    // A clock that never jumps, in ms from any origin: the ages of readings and the steps
    // of the wall clock are measured on it. Empty: bootClockMs, or else CLOCK_BOOTTIME.
    std::function<std::int64_t()> monoClockMs;
    // The same, counting on while the machine sleeps, as CLOCK_BOOTTIME does; empty:
    // monoClockMs when it is given, else CLOCK_BOOTTIME.
    std::function<std::int64_t()> bootClockMs;
};

class THarvest : public THarvestInterface {
    Q_OBJECT
public:
    explicit THarvest(TGX512Seams seams = {}, QObject* parent = nullptr);
    ~THarvest() override;

    // Reads the settings file into the snapshot; its messages are emitted once the event
    // loop runs, so a view connected after the construction has them all.
    void ReadIniFileSettings();
    // Writes the snapshot to the settings file, with the window places the view adds.
    void SaveIniFileSettings() override;
    // The view adds its window places to what is saved; nothing set: the places as read.
    void SetWindowPlacesSource(std::function<void(TGX512Settings&)> fill) override;

    // Takes the data log for this program alone, brings back what a run that ended
    // abruptly left in the journal, then the start-up tests, the graph, the metrics
    // listener, and the timer. Once. False, after saying so, when another GX512 harvests
    // into the same data log: this one then writes nothing, its settings included.
    bool Start() override;
    // Stops the timer; a fetch in progress gives up and its cycle ends as a failed read.
    // Then the buffered records are written (or rescued), the settings saved, and
    // Closed emitted. Safe to call more than once, and from a signal's handler.
    void RequestClose() override;
    // Set from a signal handler too: stops the next tick and a fetch in progress at once.
    std::atomic<bool>& CloseRequestedFlag() { return m_boCloseRequested; }
    // Where the device's page is fetched. Off (as made): on a thread of its own, so that the
    // windows go on answering while a device is slow. On: on this object's own thread, for a
    // program with no window, where nothing else waits on that thread: it saves a second
    // thread's wake and hand-over at every read, about a sixth of a read's CPU. The cycle
    // takes the same path either way (the fetch's end comes through the event queue), and
    // the close-request flag stops a fetch at once. Set before Start.
    void SetFetchOnThisThread(bool boOn) { m_boFetchOnThisThread = boOn; }

    const THarvestSettings& Settings() const override { return m_settings; }
    void SetSettings(const THarvestSettings& s) override;
    // The image file's name from its two parts, and whether it can be written there.
    void BuildsSaveToStaticPathAndExtn(const QString& sPathAndName2, const QString& sExt2) override;
    bool boTestCanWriteToImageFilePossWithoutUpsettingTheFileContents(const QString& sPathAndName,
                                                                      const QString& sExt) override;
    void SetCanWriteToImageFile(bool bo) override { m_boCanWriteToImageFile = bo; }
    bool boCanWriteToImageFile() const { return m_boCanWriteToImageFile; }
    QString sImageFile() const { return m_sSaveToStaticPathAndExtn; }

    // The record buffer: a plain list unless the view backs it with its memo. The buffer
    // given must outlive this object or be replaced first.
    void SetRecordBuffer(TRecordBuffer* pBuffer) override;
    TRecordBuffer& RecordBuffer() override { return *m_pBuffer; }

    const QImage& GraphPicture() const override { return m_picture; } // drawn in place; paint it by reference
    QString SettingsFilePath() const override { return m_sSettingsFile; }
    bool boMetricsListening() const { return m_metricsServer != nullptr; } // it has said where
    std::int32_t liCycles() const override { return m_liCycles; }
    // Off (as made): the harvest sleeps through the cycles that neither read nor scroll, and
    // counts and ends them at its next wake. On: it wakes at every tick and ends each cycle
    // then, for a window that shows the count as it goes, so that the window needs no timer
    // of its own and the program wakes once a tick, not once a tick and again for each read.
    // The cycles, their numbers and their order are the same either way.
    void SetWakeAtEveryTick(bool boOn) override;
    QString sDataLogPath() const; // absolute: the working folder's, also once it is made again
    // Where the page and its images are published (PublishedFilesIn in PublishedPage.h
    // names the files): the one place that a server of them takes them from.
    QString sPublishFolder() const;
    bool boInCycle() const { return m_boInCycle; }
    bool boStarted() const { return m_boStarted; }
    bool boClosed() const override { return m_boCloseDone; }
    QDateTime Now() const { return m_calendar.Now(); }

    // ---- The cycle ----
    // One cycle, as at a tick of the timer. The harvest's own timer wakes only when a cycle
    // has something to do (a read, a scroll) or the hour turns; the idle cycles between are
    // counted, each ended as it would have been, when it wakes.
    void Timer1Timer();
    // One cycle. It returns at the fetch, if a read is due, and ends when the fetch has.
    void HeartOfCode();

    // ---- The cycle's steps, each callable alone ----
    // The cycle runs them in its order; a test or a benchmark may run one by itself.
    bool boShouldTryToAccessDevice() const;
    bool boShouldScroll() const;
    std::chrono::milliseconds msHttpTimeout() const { return m_msHttpTimeout; }
    // Starts the GET of the watched page; done(bErrCode) runs on this object's thread
    // when it has ended, with the lines in sDataFmtCodeN and sDataFrmDeviceN.
    void TryToAccessDevice(std::function<void(std::uint8_t)> done);
    // Starts one GET of sURL; done(boOk, page) runs when it has ended. The page is kept
    // in TargetFile too, but the reading never waits on that file nor fails with it.
    // sShownURL: the address as messages show it, its login masked.
    void DownloadHTTP(const std::string& sURL, const std::string& sShownURL, const QString& TargetFile,
                      std::function<void(bool, std::string)> done);
    const std::string& sDataFmtCodeN() const { return m_sDataFmtCodeN; }     // the last page's format line
    const std::string& sDataFrmDeviceN() const { return m_sDataFrmDeviceN; } // and its data line
    void InitBoDoSincesEtc() { m_calendar.InitBoDoSincesEtc(); }
    void UpdateBoDoSincesEtc() { m_calendar.UpdateBoDoSincesEtc(); }
    // The decode of a page's data line, in three steps on the channel table. A record is
    // made only of a page that came: the cycle hands the last step that read's verdict.
    void PrelimFillDataFrmRaw(std::uint8_t bWhichServerL, const std::string& sDataFrmDeviceL);
    TReadVerdict CalcIntegerEquiv(std::uint8_t bWhichServerL, const std::string& sDataFrmDeviceL);
    void UseDataInsDataInsDatumFrmDeviceNArray(std::uint8_t bWhichServerL, const TReadVerdict& v);
    const std::string& sReadOutcome() const
    {
        return m_sReadOutcome;
    } // this cycle's record, or why its read failed
    QDateTime dtLastReading() const { return m_dtLastReading; }
    // The strip chart, to draw on in place, as the plot and the scroll do.
    QImage& Picture() { return m_picture; }
    void PlotPixel(std::int32_t iYValue, TColor clColorForPixel);
    void PlotPoints(std::uint8_t bWhichServerL);
    void ScrollGraphPrepNewLines();
    QString sMsgForGraph() const;
    QString sMsgForGraph2() const;
    TPublishRequest PublishRequest() const;
    void WaitForPublisher(); // until the publisher has written what it was asked for
    // The flush of a cycle or of the close, by the data-log sink.
    void FlushBuffer(bool boAtClose);
    void PublishMetrics();
    void AddDevelLines(const std::vector<std::string>& lsLines);

    // ---- The parts ----
    THarvestCalendar& Calendar() { return m_calendar; }
    TChannelTable& Channels() { return m_channels; }
    THarvestDataLog& DataLog() { return *m_dataLog; }
    const TMetricsState& Metrics() const { return m_udrMetrics; }
    TMetricsServer* MetricsServer() const { return m_metricsServer.get(); } // null: not listening
    QTimer* CycleTimer() const { return Timer1; }                           // the wake timer

private:
    // ---- The cycle, in its order ----
    void FetchDeviceData(std::uint8_t bWhichServerL);
    // The verdict on the read whose fetch ended, nothing when no page came; what the read
    // said (a warning, a fault that ended) goes into the cycle's outcome.
    std::optional<TReadVerdict> FetchEnded(std::uint8_t bErrCode, TCycleOutcome& outcome);
    // From the decode to the cycle count, with the outcome so far and the verdict of this
    // cycle's read if a page came. It ends the outcome and emits it.
    void RestOfCycle(TCycleOutcome outcome, std::optional<TReadVerdict> oVerdict = std::nullopt);
    // The fault said once on its start and once on its end (the windows' developer memo
    // gets every cycle's messages, the terminal and the journal these).
    void NoteReadFault(const TReadVerdict& v, TCycleOutcome& outcome);
    void CycleDone(); // after the cycle, also one that an error ended
    void WaitForFetch();
    // Runs on this object's thread when the fetch thread has left its reply in m_fetch. Called
    // by name, so that the call the fetch thread posts holds nothing of its own making.
    Q_INVOKABLE void TakeFetchReply();
    // The same for the page publisher's outcome, when it has done.
    Q_INVOKABLE void TakePublishOutcome();
    bool boConsiderScroll();
    void ConsiderReviseWebPage();
    void ConsiderReviseNumericalDisplay() {}
    void ConsiderWriteToErrLogFile() {}
    void MiscHousekeeping();
    // ---- The wake schedule ----
    void OnTimer1(); // the timer's timeout
    void CountIdleCyclesUpTo(std::int32_t liCycleDue, bool boReadTheClock);
    // After a cycle (the ticks that came meanwhile were dropped), or after a change of the
    // settings while asleep.
    void ScheduleNextWake(bool boAfterCycle);
    bool boAsleepOnItsOwnTimer() const;
    void CountIdleCyclesSoFar();         // the idle ticks that have come, counted now
    std::int32_t liNextCycleDue() const; // the next cycle, from liCycles on, that reads or scrolls
    std::int64_t msTicksPassed(std::int64_t msNow) const; // whole periods since the last tick
    std::uint8_t bUpdateWhoseTurn() const { return 0; }
    void FinishClose();

    // ---- Graph ----
    void SetUpGraph();
    void UpdateLegendOnGraph();

    // ---- Image export and published page ----
    void SaveImgToStatic3();
    void PublishPageBesideImage();
    void PublishAfterFlush();
    void ReportPublishFailures(const QStringList& lsWhy);

    // ---- Data-log file and write tests ----
    // A line for the data log: into the buffer, and onto the disk in the journal.
    void AddToBuffer(const std::string& sLine);
    void TestCanSaveScratchFile();

    // ---- Prometheus export ----
    void StartMetricsExport();
    void NoteReadForMetrics(std::optional<EReadResult> oResult); // nothing: the fetch failed
    void NoteChannelValuesForMetrics(bool boReading);            // false: a rejected read, its errors counted
    void NoteFlushFailureForMetrics();

    // ---- Messages ----
    void sm(const QString& sTmpL);
    void Say(const QString& sText);                      // emitted once the current step has returned
    void Tell(EMessageKind eKind, const QString& sText); // emitted now: outside any cycle step
    void DoLogItemHeaderInMeTmpMemoForDevelMsgs();

    template <typename F> void Guarded(F&& step);
    void ShowEscapedError(const char* sWhat);

    // ---- Seams and settings ----
    QString m_sSettingsFile;
    std::chrono::milliseconds m_msHttpTimeout;
    THarvestSettings m_settings;
    std::function<void(TGX512Settings&)> m_fillWindowPlaces;
    QObject m_messagePost; // Say's queued calls go to it, and the close sends them at once

    // ---- Cycle state ----
    QTimer* Timer1 = nullptr;
    std::int32_t m_liCycles = 0;
    bool m_boStarted = false;
    bool m_boInCycle = false;                   // no cycle starts inside another: ticks meanwhile are dropped
    bool m_boFetchPending = false;              // the cycle waits for its fetch
    bool m_boFetchOnThisThread = false;         // no fetch thread: see SetFetchOnThisThread
    std::shared_ptr<struct TFetchSlot> m_fetch; // the fetch in progress, shared with its thread
    bool m_boCloseDone = false;                 // the close ran; it runs once
    std::atomic<bool> m_boCloseRequested{false}; // no cycle starts, and a fetch gives up
    std::uint8_t m_bWhichDevice = 0;
    std::string m_sReadOutcome;             // this cycle's record, or why its read failed
    std::string m_sReadFault;               // the fault said and still lasting; empty: none
    std::optional<std::string> m_osLastFmt; // the format line of the last page read

    // ---- Fetched page lines (device bytes) ----
    std::string m_sDataFmtCodeN;
    std::string m_sDataFrmDeviceN;

    // ---- Calendar and clocks ----
    std::int64_t MonoMs() const { return m_calendar.BootMs(); }
    THarvestCalendar m_calendar;
    const QDateTime& m_dtNowish = m_calendar.dtNowish(); // the time of this cycle
    std::int64_t m_msMonoLastReading = 0;
    // The wake schedule, on the timers' own clock (CLOCK_MONOTONIC): the ticks come every
    // m_msCyclePeriod from m_msTickBase, the tick of the latest cycle.
    std::chrono::milliseconds m_msCyclePeriod{kCyclePeriodMs};
    std::int64_t m_msTickBase = 0;
    std::int64_t m_liTicksDone = 0;    // the index, from the base, of the tick of cycle m_liCycles
    int m_msWakeSet = -1;              // the interval the harvest gave Timer1; another: started by hand
    bool m_boWakeCycle = false;        // the cycle in progress was started by a wake
    bool m_boWakeAtEveryTick = false;  // see SetWakeAtEveryTick
    std::int64_t m_msCalendarRead = 0; // when the calendar last read the clock, on the same clock

    // ---- Channel table (one device) ----
    TChannelTable m_channels;

    // ---- Graph and image ----
    QImage m_picture;
    QString m_sSaveToStaticPathAndExtn;
    bool m_boCanWriteToImageFile = false;

    // ---- Published page ----
    std::unique_ptr<TPagePublisher> m_publisher;
    QDateTime m_dtLastReading;
    QDateTime m_dtLastFailedRead;
    QString m_sLastPublishFailure;

    // ---- Data log and record buffer ----
    QString m_sPathNS4; // the folder of the data log: the working folder, absolute, with its "/"
    std::unique_ptr<THarvestDataLog> m_dataLog; // the data log, its lock, journal and spill
    TPlainRecordBuffer m_plainBuffer;
    TRecordBuffer* m_pBuffer = &m_plainBuffer;

    // ---- Prometheus export ----
    TMetricsState m_udrMetrics;
    std::unique_ptr<TMetricsServer> m_metricsServer;
    std::string m_sServedFilesKey; // the files the listener was last given to serve
};

template <typename F> void THarvest::Guarded(F&& step)
{
    RunGuarded(std::forward<F>(step), [this](const char* sWhat) { ShowEscapedError(sWhat); });
}
