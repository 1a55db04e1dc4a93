// A long unattended run in minutes: cycles through HeartOfCode against a loopback device,
// the fake clock stepping 6 s per cycle and the event loop served after each cycle, as the
// running program serves it. Every tenth of the run it prints the resident memory and the
// time per cycle; at the end it checks that the data log holds one record per reading, in
// order, with no gap or duplicate in the cycle numbers.
//
//   build/bench/soak_cycles [--cycles N] [--garbled]
//
// N defaults to 200000 (about 14 days of readings). --garbled serves a data line whose
// numeric fields are no numbers, so that every reading also writes to the developer memo.
// Exit code 0 when the data log checks out and the goals hold: from the first report to the
// last, resident memory grows by less than 2 MB and the CPU time per cycle does not grow (by
// more than half, for the machine's noise).

#include "tests/common/GX512Rig.h"
#include "tests/common/LoopbackServers.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

double rResidentMB()
{
    long liPages = 0, liResident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &liPages, &liResident) != 2)
            liResident = 0;
        std::fclose(f);
    }
    return double(liResident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The device answers on one thread, which keeps the thread hand-offs per read (and the
// machine's scheduling noise in the figures) small.
std::string sDeviceAnswer(bool boGarbled)
{
    const std::string sPage = sDevicePageWithDataLine(boGarbled ? "ab12+x5Z0487-?121" : "0512+2150487-0121");
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(sPage.size()) + "\r\n\r\n" + sPage;
}

// The cycle numbers of the records in the data log, in file order.
std::vector<long> CycleNumbersInDataLog(const QString& sPath)
{
    std::vector<long> v;
    for (const std::string& s : lsDataLogRecords(ReadFileBytes(sPath)))
        v.push_back(std::stol(s.substr(s.rfind(',') + 1)));
    return v;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int nCycles = 200000;
    bool boGarbled = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cycles") == 0 && i + 1 < argc)
            nCycles = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--garbled") == 0)
            boGarbled = true;
        else {
            std::fprintf(stderr, "usage: soak_cycles [--cycles N] [--garbled]\n");
            return 2;
        }
    }
    const int nReport = std::max(1, nCycles / 10);

    TRawServer device(TRawServer::EMode::Reply, sDeviceAnswer(boGarbled));
    THarvestRig rig([&device](TGX512Seams&, const TTempWorkDir& dir) {
        WriteFileBytes(dir.File(QStringLiteral("GX512ini.txt")),
                       "[MainElements]\r\nIPAddr=" + device.HostAndPort() +
                           "\r\nPage=index.htm\r\nHowOftenCrudeControl=1\r\n");
    });
    rig.Activate(); // its timer stopped: the loop below is the clock

    std::printf("| cycles | resident memory (MB) | time per cycle (ms) | CPU time per cycle (ms) |\n"
                "|---:|---:|---:|---:|\n");
    std::vector<double> vrMB, vrMs, vrCpuMs;
    auto tpWindow = std::chrono::steady_clock::now();
    std::clock_t ckWindow = std::clock(); // the whole process: the device's thread and the fetches' too
    for (int i = 0; i < nCycles; ++i) {
        rig.clock.dtNow = rig.clock.dtNow.addSecs(6);
        rig.RunCycles(1);
        if ((i + 1) % nReport == 0) {
            const auto tpNow = std::chrono::steady_clock::now();
            vrMs.push_back(std::chrono::duration<double, std::milli>(tpNow - tpWindow).count() / nReport);
            const std::clock_t ckNow = std::clock();
            vrCpuMs.push_back(1000.0 * double(ckNow - ckWindow) / CLOCKS_PER_SEC / nReport);
            vrMB.push_back(rResidentMB());
            std::printf("| %d | %.1f | %.3f | %.3f |\n", i + 1, vrMB.back(), vrMs.back(), vrCpuMs.back());
            std::fflush(stdout);
            tpWindow = std::chrono::steady_clock::now();
            ckWindow = std::clock();
        }
    }
    rig.core->RequestClose(); // the final flush

    bool boOk = true;
    const std::vector<long> vCycles = CycleNumbersInDataLog(rig.dir.File(QStringLiteral("DtLgGX512.txt")));
    long iExpected = 0;
    for (const long iCycle : vCycles) {
        if (iCycle != iExpected) {
            std::printf("data log: record for cycle %ld where cycle %ld was due\n", iCycle, iExpected);
            boOk = false;
            break;
        }
        ++iExpected;
    }
    // Every cycle reads the device, and a garbled line makes a record all the same.
    std::printf("data log: %zu records for %d readings, cycles 0 to %ld in order\n", vCycles.size(), nCycles,
                iExpected - 1);
    if (long(vCycles.size()) != nCycles)
        boOk = false;
    if (vrMB.size() >= 2) {
        const double rGrowthMB = vrMB.back() - vrMB.front();
        // CPU time is the measure of growth: wall time moves with the load of a shared machine.
        const double rTimeRatio = vrCpuMs.back() / vrCpuMs.front();
        std::printf("resident memory from the first report to the last: %+.2f MB (goal: < 2 MB)\n",
                    rGrowthMB);
        std::printf("CPU time per cycle, last report / first report: %.2f (goal: no growth)\n", rTimeRatio);
        boOk = boOk && rGrowthMB < 2.0 && rTimeRatio < 1.5;
    }
    std::printf("%s\n", boOk ? "soak: OK" : "soak: FAILED");
    return boOk ? 0 : 1;
}
