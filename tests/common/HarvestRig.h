#pragma once
// The harvest alone, made with test seams: a temporary working folder that also holds the
// settings file, a fake clock and scripted dialogs. Nothing waits for the timer: a test
// runs the cycles itself. It makes no widget and links none (tests/core).

#include "core/HarvestDataLog.h"
#include "core/THarvest.h"
#include "files/TextFileNS4.h"
#include "history/PagePublisher.h"
#include "metrics/MetricsServer.h"
#include "tests/common/TestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <QTimer>

struct THarvestRig {
    // tweak may change the seams, and may write files (a settings file, say) into the
    // working folder before the harvest is made.
    explicit THarvestRig(const std::function<void(TGX512Seams&, const TTempWorkDir&)>& tweak = {});
    virtual ~THarvestRig();

    // The harvest's start (its timer is stopped again: the test runs the cycles).
    virtual void Activate();
    // Each cycle: a tick, then the event loop until the cycle has ended.
    void RunCycles(int n);
    // Serves the events waiting, the messages the harvest raised among them.
    static void Settle();
    QString SettingsFile() const { return dir.File(QStringLiteral("GX512ini.txt")); }

    TTempWorkDir dir;
    TFakeClock clock;
    // Every message the harvest emitted, in its order (with the windows: every box too).
    std::shared_ptr<TMessageRecord> dialogs = std::make_shared<TMessageRecord>();
    std::unique_ptr<THarvest> harvest;
    THarvest* core = nullptr;

protected:
    QMetaObject::Connection m_recording; // the harvest's messages into dialogs
};

// The device fetch, run and waited for: its error code, and the two lines it kept.
struct TDeviceFetch {
    std::uint8_t bErrCode = 0;
    std::string sFmtLine, sDataLine;
};
TDeviceFetch TryToAccessDeviceAndWait(THarvest& h);
// One GET of sURL, waited for: whether it succeeded, and the page.
std::pair<bool, std::string> DownloadHTTPAndWait(THarvest& h, const std::string& sURL,
                                                 const QString& sTargetFile);
// The six-hour and midnight bars that are due now are taken, as a scroll would: the next
// scroll draws none.
void DrawTheBarsDue(THarvestCalendar& calendar);
// The first two decoding steps on a data line, as the cycle runs them: the verdict.
TReadVerdict DecodeLine(THarvest& h, const std::string& sDataLine);
