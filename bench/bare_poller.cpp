// The floor of the program's CPU time per hour: a bare loop that does the program's work at
// the program's default cadence and nothing else: one GET, a decode of the data line and
// one line appended to a file and synced (fdatasync) every 18 s (a read every third cycle
// of 6 s), and a scroll of a bare chart with its JPEG save every 80th read (every 240
// cycles: 24 minutes), the first read included, as the program's first cycle scrolls too.
//
//   build/bench/bare_poller URL FILE IMAGE

#include "BareFloors.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bare_poller URL FILE IMAGE\n");
        return 2;
    }
    constexpr auto kReadPeriod = std::chrono::seconds(18);
    constexpr long kliReadsPerImage = 80;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    TBareChart chart;
    auto tpNext = std::chrono::steady_clock::now();
    for (long liRead = 0;; ++liRead) {
        TBareReading udr;
        if (boBareDecode(sBareGet(argv[1]), kiBenchFmtLine, udr)) {
            char acLine[96];
            std::snprintf(acLine, sizeof acLine, "%ld,0,255,%04d,%4d,%04d,%4d,%d,%5ld",
                          long(std::time(nullptr)), udr.aiValue[0], udr.aiValue[1], udr.aiValue[2],
                          udr.aiValue[3], int(udr.boDigital), liRead * 3);
            boBareAppendLineSynced(argv[2], acLine);
            for (int i = 0; i < 4; ++i)
                chart.Set(TBareChart::kiWidth - 1, 100 + udr.aiValue[i] % 100, 0xff00c000u);
        }
        if (liRead % kliReadsPerImage == 0)
            boBareScroll(chart, argv[3]);
        tpNext += kReadPeriod;
        std::this_thread::sleep_until(tpNext);
    }
}
