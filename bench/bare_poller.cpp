// The floor of the program's CPU time per hour: a bare loop that reads the device page with
// one GET and appends one line to a file every 6 s, and does nothing else.
//
//   build/bench/bare_poller URL FILE

#include "BareFloors.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bare_poller URL FILE\n");
        return 2;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    auto tpNext = std::chrono::steady_clock::now();
    for (long liCycle = 0;; ++liCycle) {
        TBareReading udr;
        if (boBareDecode(sBareGet(argv[1]), kiBenchFmtLine, udr)) {
            char acLine[96];
            std::snprintf(acLine, sizeof acLine, "%ld,0,255,%04d,%4d,%04d,%4d,%d,%5ld",
                          long(std::time(nullptr)), udr.aiValue[0], udr.aiValue[1], udr.aiValue[2],
                          udr.aiValue[3], int(udr.boDigital), liCycle);
            boBareAppendLine(argv[2], acLine);
        }
        tpNext += std::chrono::seconds(6);
        std::this_thread::sleep_until(tpNext);
    }
}
