// Reading a year of the data log into the year view, against a bare count of the same
// file's lines (what wc -l does), measured in the same run. The goal is a ratio of at
// most 5, and under 2 s for the year.

#include "history/HistoryColumns.h"
#include "tests/common/LogMaker.h"
#include "tests/common/TestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kReadPeriodSeconds = 18; // the program's default: every third 6-s cycle

// A year of records, one every 18 s (about 1.75 million lines), made once per run.
struct TYearLog {
    TTempWorkDir dir;
    std::string sPath = dir.File("DtLgGX512.txt").toStdString();
    TLocalMinute iNow = iLocalMinuteOf(TCivilMinute{2026, 12, 16, 6, 0});
    std::int64_t nLines = 0;

    TYearLog()
    {
        std::ofstream f(sPath, std::ios::binary);
        for (const std::string& s : lsNoticeLines())
            f << s << "\r\n";
        const TLocalMinute iFrom = ViewRange(EHistoryView::Year, iNow).iFrom;
        std::int64_t liCycle = 0;
        for (std::int64_t liSecond = std::int64_t(iFrom) * 60; liSecond < std::int64_t(iNow) * 60;
             liSecond += kReadPeriodSeconds, liCycle += 3) {
            const TLocalMinute i = TLocalMinute(liSecond / 60);
            const int v = int(liCycle % 400);
            f << sLogRecord(CivilOf(i), {300 + v, v - 200, 480 - v / 2, 170}, v % 7 == 0,
                            int(liCycle % 2000000000))
              << "\r\n";
            ++nLines;
        }
        nLines += 5;
    }
};

TYearLog& YearLog()
{
    static TYearLog log;
    return log;
}

std::int64_t nCountLines(const std::string& sPath)
{
    const int fd = ::open(sPath.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> buf(1 << 20);
    std::int64_t n = 0;
    ssize_t nRead = 0;
    while ((nRead = ::read(fd, buf.data(), buf.size())) > 0)
        for (const char *p = buf.data(), *pEnd = p + nRead;
             (p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(pEnd - p)))); ++p)
            ++n;
    ::close(fd);
    return n;
}

// This thread's processor time, in seconds: the machine is shared, so the ratio is
// taken from it rather than from the wall clock.
double rThreadSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void BM_ReadYearVsLineCount(benchmark::State& state)
{
    TYearLog& log = YearLog();
    using TClock = std::chrono::steady_clock;
    double rCountS = 0, rReadS = 0, rCountCpuS = 0, rReadCpuS = 0;
    for (auto _ : state) {
        const auto t0 = TClock::now();
        const double c0 = rThreadSeconds();
        const std::int64_t nCounted = nCountLines(log.sPath);
        const auto t1 = TClock::now();
        const double c1 = rThreadSeconds();
        THistoryColumns year(ViewRange(EHistoryView::Year, log.iNow));
        const TLogScan scan = ScanDataLog(log.sPath, [&](const TLogRecord& r) { year.Add(r); });
        const auto t2 = TClock::now();
        const double c2 = rThreadSeconds();
        rCountCpuS += c1 - c0;
        rReadCpuS += c2 - c1;
        if (nCounted != log.nLines || scan.nLines != log.nLines || year.nReadings() != log.nLines - 5) {
            state.SkipWithError("the counts disagree");
            return;
        }
        const double rRead = std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(rRead);
        rCountS += std::chrono::duration<double>(t1 - t0).count();
        rReadS += rRead;
    }
    state.counters["lines"] = double(log.nLines);
    state.counters["read_s"] = rReadS / double(state.iterations());
    state.counters["wc_l_s"] = rCountS / double(state.iterations());
    state.counters["ratio_to_wc_l"] = rReadCpuS / rCountCpuS; // the goal: 5 or less
    state.counters["wall_ratio_to_wc_l"] = rReadS / rCountS;
}
BENCHMARK(BM_ReadYearVsLineCount)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
