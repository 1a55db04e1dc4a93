// What the Prometheus export costs a cycle: whole cycles that read a loopback device,
// with the export off and with it on and scraped about once a second, in alternating
// blocks of the same run. The ratio of the two is reported, and more than 1.1 fails.
// And how long a scrape takes while forty clients hold connections open, sending a byte
// at a time and coming back as soon as they are cut, against a scrape of an idle listener.

#include "metrics/MetricsServer.h"
#include "tests/common/GX512Rig.h"
#include "tests/common/LoopbackServers.h"
#include "tests/common/RawClient.h"
#include "tests/metrics/SlowClients.h"

#include "Interleave.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kCyclesPerBlock = 10;
constexpr double krMostRatio = 1.1;

std::unique_ptr<THarvestRig> RigReading(const TPageServer& device, int iMetricsPort)
{
    auto rig = std::make_unique<THarvestRig>([&](TGX512Seams&, const TTempWorkDir& dir) {
        std::string sIni = "[MainElements]\r\nIPAddr=" + device.HostAndPort() +
                           "\r\nPage=index.htm\r\nHowOftenCrudeControl=1\r\n";
        if (iMetricsPort > 0)
            sIni += "[OtherParamSettings]\r\nMetricsPort=" + std::to_string(iMetricsPort) + "\r\n";
        WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")), sIni);
    });
    rig->Activate();
    return rig;
}

double rSecondsOfCycles(THarvestRig& rig)
{
    const auto t0 = TClock::now();
    rig.RunCycles(kCyclesPerBlock);
    return std::chrono::duration<double>(TClock::now() - t0).count();
}

void BM_CycleExportOnVersusOff(benchmark::State& state)
{
    TPageServer device;
    device.Set(
        "/index.htm",
        {200,
         "<html>\r\n<body>\r\n<h1>Readings</h1>\r\n<p>0 to 4</p>\r\n<hr>\r\n<!-- below -->\r\n<pre>\r\n"
         "hhhhsttthhhhstttb\r\n0512+2150487-0121\r\n</pre></body></html>\r\n",
         {}});
    auto off = RigReading(device, 0);
    auto on = RigReading(device, iFreePort());
    if (!on->core->MetricsServer()) {
        state.SkipWithError("the export did not start");
        return;
    }

    // Scrapes at most once a second, and only while the export's block runs, so that
    // their whole cost falls on the cycles with the export on.
    std::atomic<bool> boOnBlock{false}, boStop{false};
    std::atomic<int> nScrapes{0};
    std::thread scraper([&, iPort = on->core->MetricsServer()->Port()] {
        httplib::Client cli("127.0.0.1", iPort);
        auto tLast = TClock::now() - 1s;
        while (!boStop) {
            if (boOnBlock && TClock::now() - tLast >= 1s) {
                tLast = TClock::now();
                if (const auto res = cli.Get("/metrics"); res && res->status == 200)
                    ++nScrapes;
            }
            std::this_thread::sleep_for(1ms);
        }
    });

    double rOff = 0, rOn = 0;
    bool boOnFirst = false;
    for (auto _ : state) {
        // The order alternates too, so that neither side always runs on a warm cache.
        for (int i = 0; i < 2; ++i) {
            if ((i == 0) == boOnFirst) {
                boOnBlock = true;
                rOn += rSecondsOfCycles(*on);
                boOnBlock = false;
            } else {
                rOff += rSecondsOfCycles(*off);
            }
        }
        boOnFirst = !boOnFirst;
    }
    boStop = true;
    scraper.join();

    const double rRatio = rOn / rOff;
    const double nCycles = double(state.iterations()) * kCyclesPerBlock;
    state.counters["us_per_cycle_off"] = rOff / nCycles * 1e6;
    state.counters["us_per_cycle_on"] = rOn / nCycles * 1e6;
    state.counters["ratio_on_to_off"] = rRatio;
    state.counters["scrapes"] = nScrapes.load();
    if (nScrapes == 0)
        state.SkipWithError("no scrape was served");
    else if (rRatio > krMostRatio)
        state.SkipWithError("a cycle with the export on costs more than 1.1 times one with it off");
}
BENCHMARK(BM_CycleExportOnVersusOff)->Iterations(120)->Unit(benchmark::kMillisecond);

// A: a scrape of a listener that forty slow clients keep busy; B: a scrape of an idle
// one, in the same run. Wall-clock time is the figure that counts (how long Prometheus
// waits); the CPU time of the process includes the slow clients' own thread.
void BM_ScrapeUnderFortySlowClients(benchmark::State& state)
{
    TMetricsState udr;
    udr.sDevice = "127.0.0.1:8512";
    udr.sVersion = "bench";
    udr.boHaveReading = true;
    udr.oChannelValue = {512, 215, 487, -121};
    std::string sError;
    auto busy = TMetricsServer::Start("127.0.0.1", 0, sError);
    auto idle = TMetricsServer::Start("127.0.0.1", 0, sError);
    if (!busy || !idle) {
        state.SkipWithError(sError.c_str());
        return;
    }
    busy->Publish(udr);
    idle->Publish(udr);
    TSlowClients slow(busy->Port(), 40);
    // Measured once they have been cut at the deadline and have come back.
    while (busy->iOpenConnections() < 40 || slow.nOpened() <= 80)
        std::this_thread::sleep_for(10ms);

    int nFailed = 0;
    double rWorstUs = 0;
    const auto Scrape = [&](int iPort, bool boBusy) {
        httplib::Client cli("127.0.0.1", iPort);
        cli.set_connection_timeout(10s);
        cli.set_read_timeout(10s);
        const auto t0 = TClock::now();
        const auto res = cli.Get("/metrics");
        if (!res || res->status != 200)
            ++nFailed;
        if (boBusy)
            rWorstUs =
                std::max(rWorstUs, std::chrono::duration<double, std::micro>(TClock::now() - t0).count());
    };
    for (auto _ : state) {
        const TRatioFigure udrFigure = udrInterleave(
            nRounds(15), 20, [&] { Scrape(busy->Port(), true); }, [&] { Scrape(idle->Port(), false); });
        ReportRatio(state, udrFigure);
    }
    state.counters["worst_busy_scrape_us"] = rWorstUs;
    state.counters["slow_connections_opened"] = slow.nOpened();
    state.counters["failed_scrapes"] = nFailed;
    if (nFailed > 0)
        state.SkipWithError("a scrape failed while slow clients waited");
}
BENCHMARK(BM_ScrapeUnderFortySlowClients)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
