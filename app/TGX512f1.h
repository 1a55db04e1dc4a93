#pragma once
// The main window: the user's controls, three memos, and the whole state of the
// program. Each subsystem folder holds the methods of its own subsystem
// (cycle/TGX512f1_cycle.cpp, graph/TGX512f1_graph.cpp, ...); this header names them all.

#include "app/Dialogs.h"
#include "app/SettingsFile.h"
#include "cycle/HttpFetch.h"
#include "graph/Colour.h"
#include "metrics/MetricsState.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TImage;
class TMemo;
class TGX512_readings_f1;
class TGX512_graph_f1;
class TTextFileNS4;
class TAnchors;
class TMetricsServer;
class TPagePublisher;

// What a test replaces: the clock, the dialogs, the settings folder, the HTTP time-out.
struct TGX512Seams {
    std::function<QDateTime()> clock;  // local date and time; empty: the system clock
    std::shared_ptr<TDialogs> dialogs; // empty: real Qt dialogs
    QString sSettingsFolder;           // empty: chosen by sSettingsFileFor
    std::chrono::milliseconds msHttpTimeout = kmsHttpTimeoutDefault; // each wait for data from the device
};

inline constexpr int kChannels = kSettingsChannels; // channel slots 0..7, of which the device fills 0..4
inline constexpr int kDevices = 1;                  // devices 0..bDeviceIndexMax
inline constexpr int kCyclePeriodMs = 6000;
inline constexpr const char* kScratchFileGX512WebAsFetched = "ScratchFileGX512.txt";

class TGX512f1 : public QWidget {
    Q_OBJECT
public:
    explicit TGX512f1(TGX512Seams seams = {});
    ~TGX512f1() override;

    // The companion windows exist only after this window's creation handler ran.
    void AttachCompanions(TGX512_readings_f1* readings, TGX512_graph_f1* graph);

    // Closes through the normal close path, reporting on standard error instead of in
    // message boxes (SIGTERM, SIGINT, SIGHUP). A box left open is closed as if OK was pressed.
    void CloseFromSignal();

    QDateTime Now() const { return m_clock(); }
    TDialogs& Dialogs() { return *m_dialogs; }
    QString SettingsFilePath() const;

    // ---- Controls of the main window: made in app/TGX512f1.cpp (CreateControls) ----
    QLabel* laTmp = nullptr;
    QLabel* laCycles = nullptr;
    QPushButton* buSaveIniFileSettings = nullptr;
    QPushButton* buHelp = nullptr;
    QPushButton* buQuit = nullptr;
    QLineEdit* eLoadFromIPAddr = nullptr;
    QLabel* laPgtoWatchTxt = nullptr;
    QLineEdit* eFreeTextNoteOnWhatWhereWhyIsAtWatchedURL = nullptr;
    QLabel* laTxtFreeTextAboutURL = nullptr;
    QLineEdit* eLoadFromPageName = nullptr;
    QLabel* laWatchedPg = nullptr;
    QPushButton* buInfoURLToClipBrd = nullptr;
    QLabel* laTxtSaveToStatic = nullptr;
    QLineEdit* eSaveToStaticFn = nullptr;
    QLineEdit* eSaveToStaticExt = nullptr;
    QLabel* laTxtAboutsBuildsSaveToStaticPathAndExtn = nullptr;
    QPushButton* buChangeImageFileSpec = nullptr;
    QCheckBox* cbOperationSpeed = nullptr;
    QCheckBox* cbPublishPage = nullptr;
    QLabel* laTxtMeLog = nullptr;
    TMemo* meLog = nullptr;
    QLabel* laTxtBufferForData = nullptr;
    TMemo* meBufferForDataToGoToDataFile = nullptr;
    TMemo* meRawFromDevice = nullptr;
    QLabel* laInfoHistory = nullptr;
    QLabel* laInfoDocs = nullptr;
    QTimer* Timer1 = nullptr;
    // Hidden controls that hold text the logic reads or writes.
    QLineEdit* eHowOften = nullptr;
    QLineEdit* eTimeFrmHr = nullptr;
    QLineEdit* eTimeToHr = nullptr;
    QLineEdit* eCodeDataInSrc = nullptr;
    QLineEdit* eSaveTo = nullptr;
    QLineEdit* eExten = nullptr;
    TImage* imgLocal = nullptr;
    QPushButton* buSaveImage = nullptr;
    QPushButton* buSaveBMP = nullptr;
    QPushButton* buAnotherSave = nullptr;
    QPushButton* buTestCanWriteImg = nullptr;
    QPushButton* buForEventHandlerToSetFilename = nullptr;

    TGX512_readings_f1* GX512_readings_f1 = nullptr;
    TGX512_graph_f1* GX512_graph_f1 = nullptr;

    // ---- Start-up, companion geometry, graph size and colours ----
    // Set in app/TGX512f1.cpp and app/TGX512f1_settings.cpp; the graph ones drawn with in
    // graph/TGX512f1_graph.cpp.
    bool boMainFormActivateExecutedAlready = false;
    std::int32_t iWPSReL = 0, iWPSReT = 0, iWPSReW = 0, iWPSReH = 0;
    std::int32_t iWPSGrL = 0, iWPSGrT = 0, iWPSGrW = 0, iWPSGrH = 0;
    std::int32_t iGraphWidth = 0, iGraphHeight = 0, iGraphWidthM1 = 0, iGraphHeightM1 = 0;
    QImage BitmapGraph; // the blank template; drawing goes to the graph window's picture
    TColor clGraphBG = 0, clGraphMnB = 0, clGraphHHB = 0;

    // ---- Settings file: app/TGX512f1_settings.cpp ----
    std::uint8_t bIniFileSaves = 0; // presses of "Save Settings", modulo 256
    QString sInfoURL;               // the information address (setting "InfoURL"); empty: none is set

    // ---- Cycle: cycle/TGX512f1_cycle.cpp; the close flags also app/TGX512f1.cpp, the
    // time-out cycle/TGX512f1_fetch.cpp ----
    std::int32_t liCycles = 0;
    std::uint16_t wHowOftenCrude = 0; // never 0 once the settings are read
    QString sHowOftenCrude;
    QString sWhatWasInEditBoxOnEntry;
    bool boDebugMode = false;
    std::uint8_t bHrStrt = 0, bHrLast = 0;
    std::uint8_t bWhichDevice = 0;
    std::uint8_t bDeviceIndexMax = 0;
    bool boDataCollectedSinceLastProcessStringsFromFetchDeviceData = false;
    bool boNoErrorYet = false;
    bool boInCycle = false;           // no cycle starts inside another
    bool boClosingFromSignal = false; // messages of the close path go to standard error
    // True from the first request to close on (any of the five ways, the signal handler
    // included): no cycle starts and a fetch in progress gives up.
    std::atomic<bool> boCloseRequested{false};
    // This cycle's read, for the status line printed when nobody sees the windows: the
    // record, or why the read failed; empty when no read was due.
    std::string sReadOutcome;
    bool boCloseWhenCycleEnds = false;       // a close came while a cycle ran; it runs when the cycle ends
    bool boCloseDone = false;                // the close path ran; it runs once
    std::chrono::milliseconds msHttpTimeout; // each wait for data from the device

    // ---- Fetched page lines (device bytes, one char per byte): cycle/TGX512f1_fetch.cpp
    // and cycle/TGX512f1_cycle.cpp ----
    std::uint8_t bWhereFmtCodeIsInPageWatched = 0; // line index from 0
    std::string sDataFmtCodeN;
    std::string sDataFrmDeviceN;

    // ---- Calendar: cycle/TGX512f1_calendar.cpp; the bars drawn in graph/TGX512f1_graph.cpp ----
    QDateTime dtNowish;
    std::uint8_t bCurrDay = 0, bCurrHH = 0;
    bool boHHBarDoneThisHH = false;
    bool boMidnightBarDoneToday = false;

    // ---- Device and channel table: filled by app/TGX512f1.cpp and app/TGX512f1_settings.cpp,
    // read in decode/TGX512f1_decode.cpp and graph/TGX512f1_graph.cpp ----
    std::array<std::string, kChannels> sDatumFrmDevice;
    bool boCrudeDigitalBitIs1 = false;
    std::array<std::int32_t, kChannels> iDatumForPlotPoint{};
    std::array<std::uint8_t, kDevices> bParamIndexLast{};
    std::array<std::array<std::uint8_t, kChannels>, kDevices> bFixedFieldSize{};
    std::array<std::array<bool, kChannels>, kDevices> boSuppressParamsData{};
    std::array<std::uint8_t, kChannels> bPDataTypeCode{};
    std::array<std::uint16_t, kChannels> wPltOffset{};
    std::array<double, kChannels> rPltScale{};
    bool boDataFileUsesOmnibusNotRecordPerSensor = false;

    // ---- Plot colours and legend captions: app/TGX512f1_settings.cpp, graph/TGX512f1_graph.cpp ----
    std::array<TColor, kChannels> clPColor{};
    std::array<TColor, 2> clAColor{};
    std::array<QString, kChannels> sGraphCap;

    // ---- Image file: graph/TGX512f1_export.cpp ----
    QString sSaveToStaticPathAndExtn;
    bool boCanWriteToImageFile = false;

    // ---- Published page: history/TGX512f1_publish.cpp ----
    QDateTime dtLastReading;     // the cycle time of the last record; invalid: none yet
    QDateTime dtLastFailedRead;  // the cycle time of the last read that failed; invalid: none yet
    QString sLastPublishFailure; // reported once until it changes

    // ---- Data-log file: files/TGX512f1_datalog.cpp ----
    QString sPathNS4;
    QString sFilenameNS4;
    std::unique_ptr<TTextFileNS4> dfHndlNS4; // open only inside a flush

    // ---- Prometheus export: metrics/TGX512f1_metrics.cpp ----
    QString sMetricsAddress;                       // the one address the listener binds
    std::uint16_t wMetricsPort = 0;                // 0: no export
    TMetricsState udrMetrics;                      // kept up to date in every cycle; copied to the listener
    std::unique_ptr<TMetricsServer> metricsServer; // none while the export is off

    // ---- Scratch values: any step may overwrite them ----
    QString sTmp;
    std::uint8_t bTmp = 0;
    TColor clTmp = 0;
    bool boTmp = false;

    // ---- Start-up and lifecycle ----
    void FormCreate();
    void FormActivate();
    void FormCloseQuery(bool& CanClose);
    void FormClose();
    void FormResize() {}
    void buQuitClick();
    void buHelpClick();
    void buInfoURLToClipBrdClick();
    void ShowInfoURL(); // in laInfoDocs

    // ---- Settings file ----
    void ReadIniFileSettings();
    void SaveIniFileSettings();
    void buSaveIniFileSettingsClick();

    // ---- Cycle ----
    void Timer1Timer();
    void HeartOfCode();
    void FetchDeviceData(std::uint8_t bWhichServerL);
    bool boConsiderScroll();
    void ConsiderReviseWebPage();
    void ConsiderReviseNumericalDisplay() {}
    void ConsiderWriteToErrLogFile() {}
    bool boShouldTryToAccessDevice() const;
    bool boShouldScroll() const;
    void MiscHousekeeping();
    std::uint8_t bUpdateWhoseTurn() const { return 0; }
    void cbOperationSpeedChange();
    void eHowOftenEnter();
    void eHowOftenEditingDone();
    void eHowOftenChange() {}
    void eTimeFrmHrChange();
    void eTimeToHrChange();
    void eCodeDataInSrcChange();

    // ---- Device fetch ----
    void TryToAccessDevice(std::uint8_t& bErrCodeRet, std::string& sFmtCdRet, std::string& sDataFrmDevRet);
    // psPage, when given, receives the page's bytes, which stand even if TargetFile could not be written.
    bool DownloadHTTP(const std::string& sURL, const QString& TargetFile, std::string* psPage = nullptr);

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
    void UpdateLegendLabels();
    QImage& GraphPicture(); // the one bitmap that is shown, captioned and saved

    // ---- Image export ----
    void BuildsSaveToStaticPathAndExtn(const QString& sPathAndName2, const QString& sExt2);
    bool boTestCanWriteToImageFilePossWithoutUpsettingTheFileContents(const QString& sPathAndName,
                                                                      const QString& sExt);
    void SaveImgToStatic3();
    void ChangeImageDestSpec();
    void buChangeImageFileSpecClick();
    void buForEventHandlerToSetFilenameClick();
    void buTestCanWriteImgClick() {} // developer command; its button is never shown

    // ---- Published page ----
    void PublishPageBesideImage(); // after each save of the image, with PublishPage set
    void ReportPublishFailures(const QStringList& lsWhy); // in the developer memo, once per failure

    // ---- Data-log file and write tests ----
    void ConsiderWriteToDataLogFile(bool boTrimEndsL, bool boSkipEmptyLines);
    void FileOpenRewriteOrAppendNS4(const QString& sPathNS4L, const QString& sFilenameNS4L,
                                    std::unique_ptr<TTextFileNS4>& dfHndlNS4L, std::uint8_t& bErrCodeNS4L);
    void LineToFileNS4(const std::string& sToGoToDiskFileNS4, TTextFileNS4& dfHndlNS4L);
    void FileCloseNS4(std::unique_ptr<TTextFileNS4>& dfHndlNS4L);
    // After a failed flush at close: the lines left in the buffer go to a rescue file,
    // and a message says how many, why, and where. sWhy empty: the file was missing.
    void RescueUnwrittenDataLogLines(const QString& sWhy);
    void TestCanSaveScratchFile();

    // ---- Prometheus export ----
    void StartMetricsExport(); // at the first activation; a listener that cannot start is reported
    void NoteReadForMetrics(bool boOk);
    void NoteChannelValuesForMetrics(); // after the conversion of a reading's fields
    void NoteFlushFailureForMetrics();
    void PublishMetrics(); // after every cycle, also one that an error ended

    // ---- Developer messages ----
    void sm(const QString& sTmpL);
    void DoLogItemHeaderInMeTmpMemoForDevelMsgs();
    void AddDevelLines(const std::vector<std::string>& lsLines); // appends to the developer memo

    // Runs one event handler; an error that escapes it is shown in a message box and
    // the program carries on, as a toolkit's top-level handler would.
    template <typename F> void Guarded(F&& handler);

signals:
    void Closed();     // after the close handler ran: the process should end
    void CycleEnded(); // after a cycle ran to its end

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void ConnectEvents();
    void ShowEscapedError(const char* sWhat);

    std::function<QDateTime()> m_clock;
    std::shared_ptr<TDialogs> m_dialogs;
    QString m_sSettingsFile;
    std::unique_ptr<TAnchors> m_anchors;
    std::unique_ptr<TPagePublisher> m_publisher;
};

template <typename F> void TGX512f1::Guarded(F&& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        ShowEscapedError(e.what());
    } catch (...) {
        ShowEscapedError("Unknown error");
    }
}
