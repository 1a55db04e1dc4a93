// What the Prometheus export costs a cycle: whole cycles that read a loopback device,
// with the export off and with it on and scraped about once a second, in alternating
// blocks of the same run. The ratio of the two is reported, and more than 1.1 fails.

#include "metrics/MetricsServer.h"
#include "tests/common/GX512Rig.h"
#include "tests/common/LoopbackServers.h"
#include "tests/common/RawClient.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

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
        WriteFileBytes(dir.File("GX512ini.txt"), sIni);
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
    if (!on->Probe().metricsServer()) {
        state.SkipWithError("the export did not start");
        return;
    }

    // Scrapes at most once a second, and only while the export's block runs, so that
    // their whole cost falls on the cycles with the export on.
    std::atomic<bool> boOnBlock{false}, boStop{false};
    std::atomic<int> nScrapes{0};
    std::thread scraper([&, iPort = on->Probe().metricsServer()->Port()] {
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

} // namespace
