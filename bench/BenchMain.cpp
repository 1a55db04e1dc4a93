// The main of every benchmark program: one QApplication for the widgets, then the benchmarks.

#include <QApplication>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The bare GETs set nothing but the HTTP version: a proxy from the environment would
    // send them elsewhere than the program's, which always goes straight to the device.
    for (const char* s : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(s);
    curl_global_init(CURL_GLOBAL_DEFAULT); // once, outside every measure
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
