// Whole cycles as the running program has them: the three windows shown (offscreen), each
// cycle started by an event and the windows repainted after it, until the event loop has
// nothing left to do.
//
// A debug-speed cycle reads the device, records the reading, plots it, and scrolls the
// graph with its JPEG save. Its floor is the same work done bare, in the same run: a bare
// GET, a decode of the data line, one line appended to a file, the pixels set, and the bare
// scroll with its save. A cycle at the normal speed that neither reads nor scrolls has no
// floor but an idle timer: its figure is its time.
//
// A reading cycle at the normal speed is set against a bare reading cycle (the GET, the
// decode, one appended line, the pixels set), with the windows and without them: the
// harvest alone is what the service runs.

#include "BareFloors.h"
#include "Interleave.h"
#include "app/TImage.h"
#include "tests/common/GX512Rig.h"
#include "tests/common/LoopbackServers.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <type_traits>

namespace {

// Serves the event loop as the running program's does: blocked in the dispatcher until an
// event comes (the fetch's reply, a repaint), never polling. The timed overload of
// processEvents drops WaitForMoreEvents and spins, and the spin's CPU time would count as
// the cycle's. A guard timer wakes the loop now and then, so that no wait can hang.
void WaitForAnEvent()
{
    static QTimer* const pGuard = [] {
        auto* t = new QTimer;
        t->start(100);
        return t;
    }();
    (void)pGuard;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Counts the paints of one widget.
class TPaintCounter : public QObject {
public:
    explicit TPaintCounter(QWidget* w) { w->installEventFilter(this); }
    int nPaints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++nPaints;
        return false;
    }
};

std::string sDeviceAnswer()
{
    const std::string sPage = sBenchDevicePage();
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(sPage.size()) + "\r\n\r\n" + sPage;
}

struct TCycleBench {
    TRawServer device{TRawServer::EMode::Reply, sDeviceAnswer()};
    TGX512Rig rig{[this](TGX512Seams&, const TTempWorkDir& dir) {
        WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")),
                       "[MainElements]\r\nIPAddr=" + device.HostAndPort() + "\r\nPage=index.htm\r\n");
    }};
    TGX512f1& f1 = *rig.f1;
    TPaintCounter paints{rig.windows->GX512_graph_f1->imGraph};

    TCycleBench()
    {
        rig.windows->ShowAll();
        rig.Activate(); // the timer stopped: each cycle below is one posted tick
        f1.eSaveToStaticFn->setText(rig.dir.File(QStringLiteral("graph")));
        f1.buForEventHandlerToSetFilenameClick();
        rig.core->SetCanWriteToImageFile(true);
        Settle();
    }

    void ReadEvery(std::uint16_t wCycles)
    {
        THarvestSettings s = rig.core->Settings();
        s.wHowOftenCrude = wCycles;
        rig.core->SetSettings(s);
    }

    static void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    // One tick through the event loop, then the event loop until the graph has been
    // repainted (when boGraphChanges) and nothing is left.
    void Cycle(bool boGraphChanges)
    {
        rig.clock.dtNow = rig.clock.dtNow.addSecs(6);
        const int nPaintsBefore = paints.nPaints;
        QMetaObject::invokeMethod(rig.core, &THarvest::Timer1Timer, Qt::QueuedConnection);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        for (int i = 0;
             i < 1000 && (rig.core->boInCycle() || (boGraphChanges && paints.nPaints == nPaintsBefore)); ++i)
            WaitForAnEvent();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
};

// The harvest alone, as the service runs it: no widget, each cycle one posted tick.
struct THeadlessBench {
    TRawServer device{TRawServer::EMode::Reply, sDeviceAnswer()};
    THarvestRig rig{[this](TGX512Seams&, const TTempWorkDir& dir) {
        WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")),
                       "[MainElements]\r\nIPAddr=" + device.HostAndPort() + "\r\nPage=index.htm\r\n");
    }};

    THeadlessBench()
    {
        // The same instant in the form the program's own clock gives it, an offset from UTC
        // known, so that the bench's clock costs a read no mktime the real one does not.
        rig.clock.dtNow = rig.clock.dtNow.toOffsetFromUtc(rig.clock.dtNow.offsetFromUtc());
        // The GET on the harvest's own thread, as the program with no window makes it.
        rig.core->SetFetchOnThisThread(true);
        rig.Activate(); // the timer stopped
        rig.core->BuildsSaveToStaticPathAndExtn(rig.dir.File(QStringLiteral("graph")),
                                                QStringLiteral(".jpg"));
        rig.core->SetCanWriteToImageFile(true);
        TCycleBench::Settle();
    }

    void ReadEvery(std::uint16_t wCycles)
    {
        THarvestSettings s = rig.core->Settings();
        s.wHowOftenCrude = wCycles;
        rig.core->SetSettings(s);
    }

    // One tick through the event loop, then the event loop until the cycle has ended.
    void Cycle()
    {
        rig.clock.dtNow = rig.clock.dtNow.addSecs(6);
        QMetaObject::invokeMethod(rig.core, &THarvest::Timer1Timer, Qt::QueuedConnection);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        for (int i = 0; i < 1000 && rig.core->boInCycle(); ++i)
            WaitForAnEvent();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
};

// A reading cycle done bare: the GET, the decode, one line appended to a file and synced
// (each reading of the program is on the disk before the next cycle), the pixels set. Not inlined, so that
// callgrind can name it (--toggle-collect or its inclusive cost).
struct TBareReadCycle {
    std::string sURL;
    std::string sLog;
    TBareChart chart;
    long liCycle = 0;

    [[gnu::noinline]] bool operator()()
    {
        TBareReading udr;
        if (!boBareDecode(sBareGet(sURL), kiBenchFmtLine, udr))
            return false;
        char acLine[96];
        std::snprintf(acLine, sizeof acLine, "%ld,0,255,%04d,%4d,%04d,%4d,%d,%5ld", long(std::time(nullptr)),
                      udr.aiValue[0], udr.aiValue[1], udr.aiValue[2], udr.aiValue[3], int(udr.boDigital),
                      liCycle++);
        if (!boBareAppendLineSynced(sLog, acLine))
            return false;
        for (int i = 0; i < 4; ++i)
            chart.Set(TBareChart::kiWidth - 1, 100 + udr.aiValue[i] % 100, 0xff00c000u);
        return true;
    }
};

// Runs, outside the measure, the cycles up to and through the next one that scrolls, when
// it falls within the next n cycles: a scroll is another figure.
template <class F> void PassTheScrollWithin(THarvestRig& rig, int n, F&& cycle)
{
    const std::int32_t li = rig.core->liCycles();
    const std::int32_t liScroll = (li + 239) / 240 * 240;
    if (liScroll < li + n)
        while (rig.core->liCycles() <= liScroll)
            cycle();
}

// One reading cycle of the program that does not scroll, named for callgrind.
template <class TBench> [[gnu::noinline]] void ProgramReadCycle(TBench& b, THarvestRig& /*rig*/)
{
    if constexpr (std::is_same_v<TBench, TCycleBench>)
        b.Cycle(true);
    else
        b.Cycle();
}

template <class TBench> void ReadCycleVsBare(benchmark::State& state, TBench& b, THarvestRig& rig)
{
    b.ReadEvery(1);
    const auto PassTheScroll = [&] {
        PassTheScrollWithin(rig, 1, [&] {
            if constexpr (std::is_same_v<TBench, TCycleBench>)
                b.Cycle(true);
            else
                b.Cycle();
        });
    };
    PassTheScroll();
    ProgramReadCycle(b, rig);
    TBareReadCycle bare;
    bare.sURL = "http://" + b.device.HostAndPort() + "/index.htm";
    bare.sLog = rig.dir.File(QStringLiteral("bare-log.txt")).toStdString();
    long nCycles = 0, nReadings = 0;
    const QMetaObject::Connection c =
        QObject::connect(rig.core, &THarvest::CycleEnded, [&](const TCycleOutcome& o) {
            ++nCycles;
            nReadings += o.boReadOk ? 1 : 0;
        });
    for (auto _ : state)
        ReportRatio(state, udrInterleave(
                               nRounds(15), 10,
                               [&] {
                                   PassTheScroll();
                                   ProgramReadCycle(b, rig);
                               },
                               [&] {
                                   if (!bare())
                                       state.SkipWithError("bare read failed");
                               }));
    QObject::disconnect(c);
    if (nCycles == 0 || nReadings != nCycles)
        state.SkipWithError("a cycle did not read the device");
}

// A reading cycle at the normal speed with the three windows shown and repainted.
void BM_ReadCycleVsBare(benchmark::State& state)
{
    TCycleBench b;
    ReadCycleVsBare(state, b, b.rig);
}
BENCHMARK(BM_ReadCycleVsBare)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same cycle of the harvest alone, as the service runs it.
void BM_HeadlessReadCycleVsBare(benchmark::State& state)
{
    THeadlessBench b;
    ReadCycleVsBare(state, b, b.rig);
}
BENCHMARK(BM_HeadlessReadCycleVsBare)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DebugCycleVsBare(benchmark::State& state)
{
    TCycleBench b;
    b.f1.cbOperationSpeed->setChecked(true);
    const std::string sURL = "http://" + b.device.HostAndPort() + "/index.htm";
    const std::string sLog = b.rig.dir.File(QStringLiteral("bare-log.txt")).toStdString();
    const std::string sImage = b.rig.dir.File(QStringLiteral("bare.jpg")).toStdString();
    TBareChart chart;
    long liBareCycle = 0;
    auto bareCycle = [&] {
        TBareReading udr;
        if (!boBareDecode(sBareGet(sURL), kiBenchFmtLine, udr))
            state.SkipWithError("bare read failed");
        char acLine[96];
        std::snprintf(acLine, sizeof acLine, "%ld,0,255,%04d,%4d,%04d,%4d,%d,%5ld", long(std::time(nullptr)),
                      udr.aiValue[0], udr.aiValue[1], udr.aiValue[2], udr.aiValue[3], int(udr.boDigital),
                      liBareCycle++);
        if (!boBareAppendLine(sLog, acLine))
            state.SkipWithError("bare append failed");
        for (int i = 0; i < 4; ++i)
            chart.Set(TBareChart::kiWidth - 1, 100 + udr.aiValue[i] % 100, 0xff00c000u);
        if (!boBareScroll(chart, sImage))
            state.SkipWithError("bare save failed");
    };
    const long liCyclesBefore = b.rig.core->liCycles();
    const auto nReadingsBefore = b.rig.Lines(b.rig.windows->GX512_readings_f1->meReadings).size();
    for (auto _ : state)
        ReportRatio(state, udrInterleave(
                               nRounds(15), 10, [&] { b.Cycle(true); }, bareCycle));
    const long nCycles = b.rig.core->liCycles() - liCyclesBefore;
    // meReadings keeps its newest lines only: the count tells while it is short of its limit.
    const auto nReadings = b.rig.Lines(b.rig.windows->GX512_readings_f1->meReadings).size() - nReadingsBefore;
    if (nCycles == 0 || (nReadings != qsizetype(nCycles) && nReadings + nReadingsBefore < 1000))
        state.SkipWithError("a cycle did not read the device");
}
BENCHMARK(BM_DebugCycleVsBare)->Iterations(1)->Unit(benchmark::kMillisecond);

// Runs nPerRound cycles a round, with scrolls kept out of the measure, and reports the
// median CPU and wall time of one cycle.
void MeasureCycles(benchmark::State& state, TCycleBench& b, int nPerRound, bool boGraphChanges)
{
    std::vector<double> vrUs, vrCpuUs;
    for (auto _ : state) {
        for (int i = 0; i < nRounds(15); ++i) {
            PassTheScrollWithin(b.rig, nPerRound, [&] {
                // The scroll repaints the graph; the cycles before it, as the measured ones.
                b.Cycle(boGraphChanges || b.rig.core->liCycles() % 240 == 0);
            });
            const auto tp = std::chrono::steady_clock::now();
            const double rCpu = rProcessCpuUs();
            for (int j = 0; j < nPerRound; ++j)
                b.Cycle(boGraphChanges);
            vrCpuUs.push_back((rProcessCpuUs() - rCpu) / nPerRound);
            vrUs.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - tp).count() /
                nPerRound);
        }
    }
    ReportTimes(state, rMedian(vrCpuUs), rMedian(vrUs));
}

// A cycle at the normal speed that reads the device and does not scroll: what one read
// costs the program, in CPU time (the device's thread in this process included) and in
// wall-clock time. scripts/bench.sh sets it beside the cost of a read by curl and rrdtool.
void BM_ReadCycle(benchmark::State& state)
{
    TCycleBench b;
    b.ReadEvery(1);
    b.Cycle(true); // cycle 0 also scrolls
    MeasureCycles(state, b, 10, true);
}
BENCHMARK(BM_ReadCycle)->Iterations(1)->Unit(benchmark::kMillisecond);

// A cycle at the normal speed in which the device is not read and the graph does not scroll.
void BM_IdleCycle(benchmark::State& state)
{
    TCycleBench b;
    b.ReadEvery(65535); // no read after cycle 0
    b.Cycle(true);      // cycle 0 reads and scrolls
    MeasureCycles(state, b, 20, false);
}
BENCHMARK(BM_IdleCycle)->Iterations(1)->Unit(benchmark::kMillisecond);

// An idle cycle of the harvest alone.
void BM_HeadlessIdleCycle(benchmark::State& state)
{
    THeadlessBench b;
    b.ReadEvery(65535);
    b.Cycle(); // cycle 0 reads and scrolls
    std::vector<double> vrUs, vrCpuUs;
    for (auto _ : state) {
        for (int i = 0; i < nRounds(15); ++i) {
            PassTheScrollWithin(b.rig, 20, [&] { b.Cycle(); });
            const auto tp = std::chrono::steady_clock::now();
            const double rCpu = rProcessCpuUs();
            for (int j = 0; j < 20; ++j)
                b.Cycle();
            vrCpuUs.push_back((rProcessCpuUs() - rCpu) / 20);
            vrUs.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - tp).count() /
                20);
        }
    }
    ReportTimes(state, rMedian(vrCpuUs), rMedian(vrUs));
}
BENCHMARK(BM_HeadlessIdleCycle)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
