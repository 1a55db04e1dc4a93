/*
 * Makes a THarvest on a fake clock and a temporary folder, and drives it from the test's own
 * thread. The constructor fills the seams, makes the harvest and records its messages; Activate
 * starts it and stops its cycle timer, and RunCycles then calls the tick directly. The free
 * functions turn fetches that end in a callback into plain calls, by serving the event loop until
 * the callback has run.
 */
#include "tests/common/HarvestRig.h"

#include "cycle/PageLines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <stdexcept>

THarvestRig::THarvestRig(const std::function<void(TGX512Seams&, const TTempWorkDir&)>& tweak)
{
    TGX512Seams seams;
    seams.clock = clock.Fn();
    seams.monoClockMs = clock.MonoFn();
    seams.sSettingsFolder = dir.Path();
    // Runs after the defaults are set, so tweak can replace them.
    if (tweak)
        tweak(seams, dir);
    harvest = std::make_unique<THarvest>(std::move(seams));
    core = harvest.get();
    // The lambda holds its own share of the record, so the list lives at least as long as the
    // connection.
    m_recording =
        QObject::connect(core, &THarvest::Message, core,
                         [record = dialogs](const THarvestMessage& m) { record->lsMessages << m.sText; });
    Settle(); // the start-up messages
}

THarvestRig::~THarvestRig()
{
    core->CycleTimer()->stop();
}

void THarvestRig::Activate()
{
    core->Start();
    // Stopped before Settle serves events, so that the timer cannot start a cycle there.
    core->CycleTimer()->stop();
    Settle();
}

void THarvestRig::RunCycles(int n)
{
    for (int i = 0; i < n; ++i) {
        core->Timer1Timer();
        // Measures real time, as the harvest's fake clock cannot bound the wait.
        QElapsedTimer t;
        t.start();
        while (core->boInCycle()) {
            if (t.elapsed() > 600'000)
                throw std::runtime_error("a cycle did not end within 10 minutes");
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        core->WaitForPublisher();
        Settle();
    }
}

void THarvestRig::Settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

namespace {

// Serves the event loop until done() holds; a fetch ends through it.
template <typename F> void WaitFor(F&& done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 600'000)
            throw std::runtime_error("the harvest did not finish its step within 10 minutes");
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

} // namespace

TDeviceFetch TryToAccessDeviceAndWait(THarvest& h)
{
    TDeviceFetch f;
    bool boDone = false;
    h.TryToAccessDevice([&](std::uint8_t bErrCode) {
        f.bErrCode = bErrCode;
        boDone = true;
    });
    // The callback writes to locals by reference, so the function stays here until it has run; the
    // two lines are read after that.
    WaitFor([&] { return boDone; });
    f.sFmtLine = h.sDataFmtCodeN();
    f.sDataLine = h.sDataFrmDeviceN();
    return f;
}

std::pair<bool, std::string> DownloadHTTPAndWait(THarvest& h, const std::string& sURL,
                                                 const QString& sTargetFile)
{
    std::pair<bool, std::string> r;
    bool boDone = false;
    h.DownloadHTTP(sURL, sAddressForShow(sURL), sTargetFile, [&](bool boOk, std::string sPage) {
        r = {boOk, std::move(sPage)};
        boDone = true;
    });
    WaitFor([&] { return boDone; });
    return r;
}

void DrawTheBarsDue(THarvestCalendar& calendar)
{
    calendar.boTakeSixHourBar();
    calendar.boTakeMidnightBar();
}

TReadVerdict DecodeLine(THarvest& h, const std::string& sDataLine)
{
    h.PrelimFillDataFrmRaw(0, sDataLine);
    return h.CalcIntegerEquiv(0, sDataLine);
}
