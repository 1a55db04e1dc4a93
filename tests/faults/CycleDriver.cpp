#include "tests/faults/CycleDriver.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

TCycleRun RunCyclesThroughTheTimer(THarvest& h, int nCycles, const std::function<void(int)>& BeforeCycle,
                                   std::chrono::milliseconds msMax)
{
    TCycleRun run;
    QEventLoop loop;
    bool boClosed = false;
    const auto closed = QObject::connect(&h, &THarvest::Closed, &loop, [&] { boClosed = true; });
    // Each tick is what Timer1's would be; the next comes 30 ms after a cycle ends (its
    // fetch included), so a cycle that a fault ends early is a tick like any other.
    QTimer tick;
    tick.setSingleShot(true);
    QTimer ended; // looks for the end of a cycle that waits for its fetch
    ended.setInterval(5);
    const auto CycleOver = [&] {
        ended.stop();
        run.lsOutcomes.push_back(h.sReadOutcome());
        if (int(run.lsOutcomes.size()) == nCycles || boClosed)
            loop.quit();
        else
            tick.start(30);
    };
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (BeforeCycle)
            BeforeCycle(int(run.lsOutcomes.size()));
        h.Timer1Timer();
        if (h.boInCycle())
            ended.start();
        else
            CycleOver();
    });
    QObject::connect(&ended, &QTimer::timeout, &loop, [&] {
        if (!h.boInCycle())
            CycleOver();
    });
    QElapsedTimer tSinceProbe;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, &loop,
                     [&] { run.msLongestUnserved = std::max(run.msLongestUnserved, tSinceProbe.restart()); });
    h.CycleTimer()->stop(); // the ticks below stand in for its own
    tSinceProbe.start();
    probe.start(20);
    tick.start(30);
    QTimer::singleShot(msMax, &loop, &QEventLoop::quit);
    loop.exec();
    probe.stop();
    QObject::disconnect(closed);
    return run;
}
