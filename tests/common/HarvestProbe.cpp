/*
 * Turns the harvest's callback-driven fetches into blocking calls: each starts its step, runs the
 * Qt event loop until the callback sets a flag, then returns the result.
 */
#include "tests/common/HarvestProbe.h"

#include "cycle/PageLines.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <stdexcept>

namespace {

// Serves the event loop until done() holds; a fetch ends through it.
template <typename F> void WaitFor(F&& done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 600'000)
            throw std::runtime_error("the harvest did not finish its step within 10 minutes");
        // Sleeps until an event arrives instead of spinning; the time limit is checked after each
        // wake-up.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

} // namespace

THarvestProbe::TFetch THarvestProbe::TryToAccessDevice()
{
    TFetch f;
    bool boDone = false;
    h.TryToAccessDevice([&](std::uint8_t bErrCode) {
        f.bErrCode = bErrCode;
        boDone = true;
    });
    // The callback writes to locals by reference, so they must outlive it.
    WaitFor([&] { return boDone; });
    // The callback carries only the error code; the lines are copied from the harvest's members
    // afterwards.
    f.sFmtLine = h.m_sDataFmtCodeN;
    f.sDataLine = h.m_sDataFrmDeviceN;
    return f;
}

std::pair<bool, std::string> THarvestProbe::DownloadHTTP(const std::string& sURL, const QString& sTargetFile)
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
