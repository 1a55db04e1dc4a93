// The cost of one read of a loopback page: through the program's fetch (DownloadHTTP,
// which also writes the scratch file), through the HTTP function alone, and with a bare
// libcurl GET of the same page for comparison.

#include "cycle/HttpFetch.h"
#include "tests/common/GX512Rig.h"
#include "tests/common/LoopbackServers.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>

namespace {

std::string sPage()
{
    std::string s;
    for (int i = 1; i <= 7; ++i)
        s += "<p>line " + std::to_string(i) + " of a device page, about the size of a real one</p>\r\n";
    return s + "hhhhsttthhhhstttb\r\n0512+2150487-0121\r\n</pre></body></html>\r\n";
}

struct TServerWithPage {
    TServerWithPage() { server.Set("/index.htm", {200, sPage(), {}}); }
    std::string URL() const { return server.HostAndPort() + "/index.htm"; }
    TPageServer server;
};

void BM_DownloadHTTP(benchmark::State& state)
{
    TServerWithPage s;
    TGX512Rig rig;
    const QString sScratch = rig.dir.File("ScratchFileGX512.txt");
    for (auto _ : state)
        if (!rig.f1->DownloadHTTP(s.URL(), sScratch))
            state.SkipWithError("fetch failed");
}
BENCHMARK(BM_DownloadHTTP)->Unit(benchmark::kMicrosecond);

void BM_HttpGet(benchmark::State& state)
{
    TServerWithPage s;
    for (auto _ : state) {
        const THttpReply udr = udrHttpGet(s.URL());
        if (!udr.boOk)
            state.SkipWithError("fetch failed");
        benchmark::DoNotOptimize(udr.sBody.data());
    }
}
BENCHMARK(BM_HttpGet)->Unit(benchmark::kMicrosecond);

std::size_t OnBody(char* p, std::size_t cbSize, std::size_t n, void* pv)
{
    static_cast<std::string*>(pv)->append(p, cbSize * n);
    return cbSize * n;
}

// A fresh handle per GET, as the program does, with libcurl's defaults otherwise.
void BM_BareCurlGet(benchmark::State& state)
{
    TServerWithPage s;
    const std::string sURL = "http://" + s.URL();
    for (auto _ : state) {
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), curl_easy_cleanup);
        std::string sBody;
        curl_easy_setopt(h.get(), CURLOPT_URL, sURL.c_str());
        curl_easy_setopt(h.get(), CURLOPT_PROXY, "");
        curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &sBody);
        if (curl_easy_perform(h.get()) != CURLE_OK)
            state.SkipWithError("fetch failed");
        benchmark::DoNotOptimize(sBody.data());
    }
}
BENCHMARK(BM_BareCurlGet)->Unit(benchmark::kMicrosecond);

} // namespace
