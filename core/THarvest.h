#pragma once
// The harvest without any window: the timer, the cycle and its state, the schedule and
// the calendar, the fetch, the decode, the record buffer and the data log, the strip
// chart's picture and its export, the published page and the metrics. It runs the same
// with the windows attached (they show what its signals say) or alone, as the service.
//
// It reads its settings from a snapshot that its owner updates, never from a control;
// it shows messages through TDialogs, never from inside a cycle step: a message raised
// during a cycle is shown once the step has returned, so no box holds a cycle.

#include "app/Dialogs.h"
#include "app/SettingsFile.h"
#include "core/Guarded.h"
#include "core/RecordBuffer.h"
#include "cycle/ClockJump.h"
#include "cycle/HttpFetch.h"
#include "files/FlushFault.h"
#include "graph/Colour.h"
#include "metrics/MetricsState.h"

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
inline constexpr int kDevices = 1;                  // devices 0..bDeviceIndexMax
inline constexpr int kCyclePeriodMs = 6000;
inline constexpr const char* kScratchFileGX512WebAsFetched = "ScratchFileGX512.txt";

// The strip chart's size and colours.
inline constexpr int kiGraphWidth = 700;
inline constexpr int kiGraphHeight = 200;
inline constexpr TColor kclGraphBG = RGBToColor(0xFF, 0xFF, 0xFF);  // background and outline
inline constexpr TColor kclGraphMnB = RGBToColor(0xFF, 0x00, 0xFF); // midnight bar
inline constexpr TColor kclGraphHHB = RGBToColor(0x80, 0x80, 0x80); // six-hour bar

// Each data-record field's width, per channel slot (the digital flag is slot 4).
inline constexpr std::array<std::uint8_t, kChannels> kbRecordFieldWidths{4, 5, 4, 5, 1, 0, 0, 0};

// The raw-page view shows at most this many lines of a page, and says how many more.
inline constexpr int kiRawPageLinesShown = 1000;

// The error code of a fetch whose own step failed: the cycle ends there, as an error ends it.
inline constexpr std::uint8_t kbFetchStepFailed = 255;

// What a test replaces: the clock, the dialogs, the settings folder, the HTTP time-out.
struct TGX512Seams {
    std::function<QDateTime()> clock;  // local date and time; empty: the system clock
    std::shared_ptr<TDialogs> dialogs; // empty: real Qt dialogs where a display is, else standard error
    QString sSettingsFolder;           // empty: chosen by sSettingsFileFor
    std::chrono::milliseconds msHttpTimeout = kmsHttpTimeoutDefault; // each wait for data from the device
    std::chrono::milliseconds msCyclePeriod{kCyclePeriodMs};         // between ticks of Timer1
    // A clock that never jumps, in ms from any origin; empty: the system's steady clock.
    std::function<std::int64_t()> monoClockMs;
};

// What the harvest reads of its settings. The file's values, and what the user changed
// since in the window; the core takes a new snapshot whenever its owner gives one.
struct THarvestSettings {
    TGX512Settings file;              // as read, with the user's later changes
    std::uint16_t wHowOftenCrude = 3; // the read period in cycles, never 0
    bool boDebugMode = false;         // a read in every cycle, a scroll every 10
};

// How a cycle ended, for the view and the status line.
struct TCycleOutcome {
    std::int32_t liCycles = 0; // cycles ended so far, this one included
    bool boReadDue = false;    // a read was due in this cycle
    bool boReadOk = false;     // and it gave a reading
    std::string sReadOutcome;  // "Record: ...", "Read failed: ...", or empty when no read was due
    std::string sReadWarning;  // why a page that came held no reading; its record is kept
};

class THarvest : public QObject {
    Q_OBJECT
public:
    explicit THarvest(TGX512Seams seams = {}, QObject* parent = nullptr);
    ~THarvest() override;

    // Reads the settings file into the snapshot; its messages are shown once the event
    // loop runs, without holding anything.
    void ReadIniFileSettings();
    // Writes the snapshot to the settings file, with the window places the view adds.
    void SaveIniFileSettings();
    // The view adds its window places to what is saved; nothing set: the places as read.
    void SetWindowPlacesSource(std::function<void(TGX512Settings&)> fill);

    // Takes the data log for this program alone, brings back what a run that ended
    // abruptly left in the journal, then the start-up tests, the graph, the metrics
    // listener, and the timer. Once. False, after saying so, when another GX512 harvests
    // into the same data log: this one then writes nothing, its settings included.
    bool Start();
    // Stops the timer; a fetch in progress gives up and its cycle ends as a failed read.
    // Then the buffered records are written (or rescued), the settings saved, and
    // Closed emitted. Safe to call more than once, and from a signal's handler.
    void RequestClose();
    // Messages from now on go to standard error, one line each (closing from a signal).
    void UseStderrDialogs();
    // Set from a signal handler too: stops the next tick and a fetch in progress at once.
    std::atomic<bool>& CloseRequestedFlag() { return m_boCloseRequested; }

    const THarvestSettings& Settings() const { return m_settings; }
    void SetSettings(const THarvestSettings& s);
    // The image file's name from its two parts, and whether it can be written there.
    void BuildsSaveToStaticPathAndExtn(const QString& sPathAndName2, const QString& sExt2);
    bool boTestCanWriteToImageFilePossWithoutUpsettingTheFileContents(const QString& sPathAndName,
                                                                      const QString& sExt);
    void SetCanWriteToImageFile(bool bo) { m_boCanWriteToImageFile = bo; }
    bool boCanWriteToImageFile() const { return m_boCanWriteToImageFile; }
    QString sImageFile() const { return m_sSaveToStaticPathAndExtn; }

    // The record buffer: a plain list unless the view backs it with its memo. The buffer
    // given must outlive this object or be replaced first.
    void SetRecordBuffer(TRecordBuffer* pBuffer);
    TRecordBuffer& RecordBuffer() { return *m_pBuffer; }

    const QImage& GraphPicture() const { return m_picture; } // drawn in place; paint it by reference
    QString SettingsFilePath() const { return m_sSettingsFile; }
    std::int32_t liCycles() const { return m_liCycles; }
    QString sDataLogPath() const; // absolute: the working folder's, also once it is made again
    bool boInCycle() const { return m_boInCycle; }
    bool boStarted() const { return m_boStarted; }
    bool boClosed() const { return m_boCloseDone; }
    QDateTime Now() const { return m_clock(); }
    TDialogs& Dialogs() { return *m_dialogs; }

    // ---- The cycle ----
    void Timer1Timer();
    // One cycle. It returns at the fetch, if a read is due, and ends when the fetch has.
    void HeartOfCode();

signals:
    void RawPage(const std::vector<std::string>& lsShown, int nMoreLines); // device bytes
    void ReadingLine(const std::string& sLine);                            // data line "/" format line
    void RecordTaken(const std::string& sRecord);
    void DevelLines(const std::vector<std::string>& lsLines);      // appended to the developer memo
    void DevelBytesLines(const std::vector<std::string>& lsLines); // the same, quoting device bytes
    void DevelMemoReplaced(const std::vector<std::string>& lsLines);
    void GraphChanged(const QRect& rChanged);
    void CycleEnded(const TCycleOutcome& outcome);
    void Closed(); // the records are written or rescued and the settings saved

private:
    friend struct THarvestProbe; // the tests' view of the state

    // ---- The cycle, in its order ----
    void FetchDeviceData(std::uint8_t bWhichServerL);
    void FetchEnded(std::uint8_t bErrCode);
    void RestOfCycle(); // from the decode to the cycle count
    void CycleDone();   // after the cycle, also one that an error ended
    void WaitForFetch();
    bool boConsiderScroll();
    void ConsiderReviseWebPage();
    void ConsiderReviseNumericalDisplay() {}
    void ConsiderWriteToErrLogFile() {}
    bool boShouldTryToAccessDevice() const;
    bool boShouldScroll() const;
    void MiscHousekeeping();
    std::uint8_t bUpdateWhoseTurn() const { return 0; }
    void FinishClose();

    // ---- Device fetch ----
    // Starts the GET of the watched page; done(bErrCode) runs on this object's thread
    // when it has ended, with the lines in sFmtCdRet and sDataFrmDevRet.
    void TryToAccessDevice(std::function<void(std::uint8_t)> done);
    // Starts one GET of sURL; done(boOk, page) runs when it has ended. The page is kept
    // in TargetFile too, but the reading never waits on that file nor fails with it.
    void DownloadHTTP(const std::string& sURL, const QString& TargetFile,
                      std::function<void(bool, std::string)> done);

    // ---- Calendar ----
    void InitBoDoSincesEtc();
    void UpdateBoDoSincesEtc();

    // ---- Decoding ----
    void PrelimFillDataFrmRaw(std::uint8_t bWhichServerL, const std::string& sDataFrmDeviceL);
    void CalcIntegerEquiv(std::uint8_t bWhichServerL);
    void UseDataInsDataInsDatumFrmDeviceNArray(std::uint8_t bWhichServerL);

    // ---- Graph ----
    void SetUpGraph();
    void PlotPixel(std::int32_t iYValue, TColor clColorForPixel);
    void PlotPoints(std::uint8_t bWhichServerL);
    void ScrollGraphPrepNewLines();
    void UpdateLegendOnGraph();
    QString sMsgForGraph() const;
    QString sMsgForGraph2() const;

    // ---- Image export and published page ----
    void SaveImgToStatic3();
    TPublishRequest PublishRequest() const;
    void PublishPageBesideImage();
    void ReportPublishFailures(const QStringList& lsWhy);

    // ---- Data-log file and write tests ----
    // The flush of a cycle or of the close, by the data-log sink.
    void FlushBuffer(bool boAtClose);
    // A line for the data log: into the buffer, and onto the disk in the journal.
    void AddToBuffer(const std::string& sLine);
    void TestCanSaveScratchFile();

    // ---- Prometheus export ----
    void StartMetricsExport();
    void NoteReadForMetrics(bool boOk);
    void NoteChannelValuesForMetrics();
    void NoteFlushFailureForMetrics();
    void PublishMetrics();

    // ---- Messages ----
    void sm(const QString& sTmpL);
    void Say(const QString& sText); // a message box, shown when the current step has returned
    void ShowPendingMessages();
    void DoLogItemHeaderInMeTmpMemoForDevelMsgs();
    void AddDevelLines(const std::vector<std::string>& lsLines);

    template <typename F> void Guarded(F&& step);
    void ShowEscapedError(const char* sWhat);

    // ---- Seams and settings ----
    std::function<QDateTime()> m_clock;
    std::shared_ptr<TDialogs> m_dialogs;
    QString m_sSettingsFile;
    std::chrono::milliseconds m_msHttpTimeout;
    THarvestSettings m_settings;
    std::function<void(TGX512Settings&)> m_fillWindowPlaces;
    QStringList m_lsPendingMessages; // raised during a step, shown once it has returned

    // ---- Cycle state ----
    QTimer* Timer1 = nullptr;
    std::int32_t m_liCycles = 0;
    bool m_boStarted = false;
    bool m_boInCycle = false;      // no cycle starts inside another: ticks meanwhile are dropped
    bool m_boFetchPending = false; // the cycle waits for its fetch
    bool m_boReadDue = false;
    std::shared_ptr<struct TFetchSlot> m_fetch;  // the fetch in progress, shared with its thread
    bool m_boCloseDone = false;                  // the close ran; it runs once
    std::atomic<bool> m_boCloseRequested{false}; // no cycle starts, and a fetch gives up
    bool m_boNoErrorYet = false;
    bool m_boDataCollected = false;
    std::uint8_t m_bWhichDevice = 0;
    std::string m_sReadOutcome; // this cycle's record, or why its read failed
    std::string m_sReadWarning; // why this cycle's page held no reading
    bool m_boReadRejected = false;
    std::string m_sLastGoodFmt; // the format line of the last read that gave a reading

    // ---- Fetched page lines (device bytes) ----
    std::string m_sDataFmtCodeN;
    std::string m_sDataFrmDeviceN;

    // ---- Calendar and clocks ----
    std::int64_t MonoMs() const { return m_monoClockMs(); }
    std::function<std::int64_t()> m_monoClockMs;
    TClockJumpDetector m_clockJumps;
    std::int64_t m_liLatestMinute = 0; // the latest wall-clock minute seen: the bars follow it
    std::int64_t m_msMonoLastReading = 0;
    QDateTime m_dtNowish;
    std::uint8_t m_bCurrDay = 0, m_bCurrHH = 0;
    bool m_boHHBarDoneThisHH = false;
    bool m_boMidnightBarDoneToday = false;

    // ---- Channel table (one device) ----
    std::array<std::string, kChannels> m_sDatumFrmDevice;
    bool m_boCrudeDigitalBitIs1 = false;
    std::array<std::int32_t, kChannels> m_iDatumForPlotPoint{};
    std::uint8_t m_bParamIndexLast = 4;
    std::array<bool, kChannels> m_boSuppressParamsData{};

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
};

template <typename F> void THarvest::Guarded(F&& step)
{
    RunGuarded(std::forward<F>(step), [this](const char* sWhat) { ShowEscapedError(sWhat); });
}
