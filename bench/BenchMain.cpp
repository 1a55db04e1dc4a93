// The main of every benchmark program: one QApplication for the widgets, then the benchmarks.

#include <QApplication>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    curl_global_init(CURL_GLOBAL_DEFAULT); // once, outside every measure
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
