#include "tests/faults/CycleDriver.h"

#include "app/Memo.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

TCycleRun RunCyclesThroughTheTimer(TGX512f1& f, int nCycles, const std::function<void(int)>& BeforeCycle,
                                   std::chrono::milliseconds msMax)
{
    TCycleRun run;
    QEventLoop loop;
    // Each tick is what Timer1's would be; the next comes 30 ms after a cycle ends, so a
    // cycle that a fault ends early (before its count) is a tick like any other.
    bool boClosed = false;
    const auto closed = QObject::connect(&f, &TGX512f1::Closed, &loop, [&] { boClosed = true; });
    QTimer tick;
    tick.setSingleShot(true);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const int i = int(run.lsOutcomes.size());
        if (BeforeCycle)
            BeforeCycle(i);
        f.Timer1Timer();
        run.lsOutcomes.push_back(f.sReadOutcome);
        if (int(run.lsOutcomes.size()) == nCycles || boClosed)
            loop.quit();
        else
            tick.start(30);
    });
    QElapsedTimer tSinceProbe;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, &loop,
                     [&] { run.msLongestUnserved = std::max(run.msLongestUnserved, tSinceProbe.restart()); });
    f.Timer1->stop(); // the ticks below stand in for its own
    tSinceProbe.start();
    probe.start(20);
    tick.start(30);
    QTimer::singleShot(msMax, &loop, &QEventLoop::quit);
    loop.exec();
    probe.stop();
    QObject::disconnect(closed);
    return run;
}

std::vector<std::string> lsShownRecords(TGX512f1& f)
{
    std::vector<std::string> ls;
    for (int i = 0; i < f.meLog->count(); ++i)
        ls.push_back(f.meLog->lineBytes(i));
    return ls;
}
