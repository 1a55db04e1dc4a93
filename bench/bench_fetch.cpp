// One read of a 1.5 KB page from a loopback server: through the program's fetch
// (DownloadHTTP: the GET on a worker thread while the events run, and the scratch file),
// and through its HTTP function alone, each against a bare libcurl HTTP/1.0 GET with a fresh
// handle, the two taking turns in the same run.

#include "BareFloors.h"
#include "Interleave.h"
#include "cycle/HttpFetch.h"
#include "tests/common/GX512Rig.h"
#include "tests/common/LoopbackServers.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

struct TServerWithPage {
    TServerWithPage() { server.Set("/index.htm", {200, sBenchDevicePage(), {}}); }
    std::string URL() const { return server.HostAndPort() + "/index.htm"; }
    TPageServer server;
};

void BareGet(benchmark::State& state, const std::string& sURL)
{
    if (sBareGet(sURL).empty())
        state.SkipWithError("bare fetch failed");
}

void BM_DownloadHTTPVsBareGet(benchmark::State& state)
{
    TServerWithPage s;
    THarvestRig rig;
    const QString sScratch = rig.dir.File(QStringLiteral("ScratchFileGX512.txt"));
    const std::string sURL = s.URL(), sBareURL = "http://" + s.URL();
    for (auto _ : state)
        ReportRatio(state, udrInterleave(
                               nRounds(21), 20,
                               [&] {
                                   if (!DownloadHTTPAndWait(*rig.core, sURL, sScratch).first)
                                       state.SkipWithError("fetch failed");
                               },
                               [&] { BareGet(state, sBareURL); }));
}
BENCHMARK(BM_DownloadHTTPVsBareGet)->Iterations(1)->Unit(benchmark::kMillisecond);

// The HTTP function on the calling thread, without the worker and the scratch file.
void BM_HttpGetVsBareGet(benchmark::State& state)
{
    TServerWithPage s;
    const std::string sURL = s.URL(), sBareURL = "http://" + s.URL();
    for (auto _ : state)
        ReportRatio(state, udrInterleave(
                               nRounds(21), 20,
                               [&] {
                                   if (!udrHttpGet(sURL).boOk)
                                       state.SkipWithError("fetch failed");
                               },
                               [&] { BareGet(state, sBareURL); }));
}
BENCHMARK(BM_HttpGetVsBareGet)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
