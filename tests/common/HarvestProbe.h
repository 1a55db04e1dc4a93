#pragma once
// The tests' view of the harvest's private state and steps: what a test sets up before a
// step, and what it checks after it.

#include "core/HarvestDataLog.h"
#include "core/THarvest.h"
#include "files/TextFileNS4.h"
#include "history/PagePublisher.h"
#include "metrics/MetricsServer.h"

#include <QTimer>

struct THarvestProbe {
    THarvest& h;

    // ---- Cycle ----
    std::int32_t& liCycles() { return h.m_liCycles; }
    bool& boNoErrorYet() { return h.m_boNoErrorYet; }
    bool boInCycle() const { return h.m_boInCycle; }
    QTimer* Timer1() { return h.Timer1; }
    const std::string& sReadOutcome() const { return h.m_sReadOutcome; }
    bool boShouldTryToAccessDevice() const { return h.boShouldTryToAccessDevice(); }
    bool boShouldScroll() const { return h.boShouldScroll(); }
    std::chrono::milliseconds msHttpTimeout() const { return h.m_msHttpTimeout; }

    // ---- Calendar ----
    QDateTime& dtNowish() { return h.m_dtNowish; }
    std::uint8_t& bCurrDay() { return h.m_bCurrDay; }
    std::uint8_t& bCurrHH() { return h.m_bCurrHH; }
    bool& boHHBarDoneThisHH() { return h.m_boHHBarDoneThisHH; }
    bool& boMidnightBarDoneToday() { return h.m_boMidnightBarDoneToday; }
    void InitBoDoSincesEtc() { h.InitBoDoSincesEtc(); }
    void UpdateBoDoSincesEtc() { h.UpdateBoDoSincesEtc(); }

    // ---- Fetch and decode ----
    std::string& sDataFrmDeviceN() { return h.m_sDataFrmDeviceN; }
    std::array<std::string, kChannels>& sDatumFrmDevice() { return h.m_sDatumFrmDevice; }
    bool& boCrudeDigitalBitIs1() { return h.m_boCrudeDigitalBitIs1; }
    std::array<std::int32_t, kChannels>& iDatumForPlotPoint() { return h.m_iDatumForPlotPoint; }
    std::uint8_t& bParamIndexLast() { return h.m_bParamIndexLast; }
    std::array<bool, kChannels>& boSuppressParamsData() { return h.m_boSuppressParamsData; }
    void PrelimFillDataFrmRaw(const std::string& sDataLine) { h.PrelimFillDataFrmRaw(0, sDataLine); }
    void CalcIntegerEquiv() { h.CalcIntegerEquiv(0); }
    void UseDataInsDataInsDatumFrmDeviceNArray() { h.UseDataInsDataInsDatumFrmDeviceNArray(0); }
    // Runs the device fetch and waits for its end: the error code, and the two lines.
    struct TFetch {
        std::uint8_t bErrCode = 0;
        std::string sFmtLine, sDataLine;
    };
    TFetch TryToAccessDevice();
    // One GET of sURL, waited for: whether it succeeded, and the page.
    std::pair<bool, std::string> DownloadHTTP(const std::string& sURL, const QString& sTargetFile);

    // ---- Graph and image ----
    QImage& Picture() { return h.m_picture; }
    void PlotPixel(std::int32_t iValue, TColor cl) { h.PlotPixel(iValue, cl); }
    void PlotPoints() { h.PlotPoints(0); }
    void ScrollGraphPrepNewLines() { h.ScrollGraphPrepNewLines(); }
    QString sMsgForGraph() const { return h.sMsgForGraph(); }
    QString sMsgForGraph2() const { return h.sMsgForGraph2(); }
    QDateTime& dtLastReading() { return h.m_dtLastReading; }
    // Waits until the publisher has written what was asked of it; its failures are then
    // reported at the next Settle.
    void WaitForPublisher() { h.m_publisher->WaitUntilIdle(); }

    // ---- Data log ----
    void ConsiderWriteToDataLogFile() { h.m_dataLog->ConsiderWriteToDataLogFile(true, true); }
    std::unique_ptr<TTextFileNS4>& dfHndlNS4() { return h.m_dataLog->dfHndlNS4(); }

    // ---- Metrics ----
    TMetricsState& udrMetrics() { return h.m_udrMetrics; }
    TMetricsServer* metricsServer() { return h.m_metricsServer.get(); }
    void PublishMetrics() { h.PublishMetrics(); }

    // ---- Messages ----
    void AddDevelLines(const std::vector<std::string>& ls) { h.AddDevelLines(ls); }
};
