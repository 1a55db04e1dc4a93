// Whole cycles as the running program has them: the three windows shown (offscreen), each
// cycle started by an event and the windows repainted after it, until the event loop has
// nothing left to do.
//
// A debug-speed cycle reads the device, records the reading, plots it, and scrolls the
// graph with its JPEG save. Its floor is the same work done bare, in the same run: a bare
// GET, a decode of the data line, one line appended to a file, the pixels set, and the bare
// scroll with its save. A cycle at the normal speed that neither reads nor scrolls has no
// floor but an idle timer: its figure is its time.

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

namespace {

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
        WriteFileBytes(dir.File("GX512ini.txt"),
                       "[MainElements]\r\nIPAddr=" + device.HostAndPort() + "\r\nPage=index.htm\r\n");
    }};
    TGX512f1& f1 = *rig.f1;
    TPaintCounter paints{rig.windows->GX512_graph_f1->imGraph};

    TCycleBench()
    {
        rig.windows->ShowAll();
        rig.Activate(); // the timer stopped: each cycle below is one posted tick
        f1.eSaveToStaticFn->setText(rig.dir.File("graph"));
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
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
};

void BM_DebugCycleVsBare(benchmark::State& state)
{
    TCycleBench b;
    b.f1.cbOperationSpeed->setChecked(true);
    const std::string sURL = "http://" + b.device.HostAndPort() + "/index.htm";
    const std::string sLog = b.rig.dir.File("bare-log.txt").toStdString();
    const std::string sImage = b.rig.dir.File("bare.jpg").toStdString();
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
            const auto tp = std::chrono::steady_clock::now();
            const double rCpu = rProcessCpuUs();
            for (int j = 0; j < nPerRound; ++j) {
                if (b.rig.core->liCycles() % 240 == 0)
                    ++b.rig.Probe().liCycles();
                b.Cycle(boGraphChanges);
            }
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

} // namespace
