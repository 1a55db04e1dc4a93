// The history views and the CSV of a five-year data log, against a bare count of the
// same file's lines (what wc -l does), measured in the same run (Interleave.h). Goals:
// the year view at most 0.2 of the count, the week view at most 0.05, the CSV of a year
// at most 10. The views read the summary beside the log (made once, first, and timed on
// its own) and the log at their edges; the CSV is the real gx512-report, run as a user
// runs it, with its output thrown away.

#include "Interleave.h"
#include "history/HistoryColumns.h"
#include "history/HistoryCsv.h"
#include "history/HistorySummary.h"
#include "tests/common/LogMaker.h"
#include "tests/common/TestSupport.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>

#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kReadPeriodSeconds = 18; // the program's default: every third 6-s cycle

// Five years of records, one every 18 s (about 8.8 million lines), made once per run, in
// the zone of the figures in the notes.
struct TFiveYearLog {
    TTimeZone zone{"Europe/Berlin"};
    TTempWorkDir dir;
    std::string sPath = dir.File(QStringLiteral("DtLgGX512.txt")).toStdString();
    TRealMinute iNow = RealMinuteAt(2026, 12, 16, 6, 0);
    std::int64_t nLines = 0;
    double rMakeSummaryCpuUs = 0, rCountCpuUs = 0;

    TFiveYearLog()
    {
        std::ofstream f(sPath, std::ios::binary);
        for (const std::string& s : lsNoticeLines())
            f << s << "\r\n";
        nLines = std::int64_t(lsNoticeLines().size());
        const TLocalMinute iFrom = LocalMinuteAt(2022, 1, 1, 0, 0);
        const TLocalMinute iTo = LocalMinuteAt(2026, 12, 16, 6, 0);
        std::int64_t liCycle = 0;
        for (std::int64_t liSecond = iFrom * 60; liSecond < iTo * 60;
             liSecond += kReadPeriodSeconds, liCycle += 3) {
            const int v = int(liCycle % 400);
            f << sLogRecord(CivilOf(liSecond / 60), {300 + v, v - 200, 480 - v / 2, 170}, v % 7 == 0,
                            int(liCycle % 2000000000))
              << "\r\n";
            ++nLines;
        }
        f.close();
        // The summary is made once, at the first view after a start; timed against a count.
        const double c0 = rProcessCpuUs();
        THistorySummary summary;
        summary.Update(sPath);
        const double c1 = rProcessCpuUs();
        nCountLines(sPath);
        rMakeSummaryCpuUs = c1 - c0;
        rCountCpuUs = rProcessCpuUs() - c1;
    }

    static std::int64_t nCountLines(const std::string& sPath)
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
};

TFiveYearLog& Log()
{
    static TFiveYearLog log;
    return log;
}

// A view as gx512-report or a fresh start of GX512 draws it: the summary read from its
// file and checked against the log, then the view's columns.
std::int64_t nViewReadings(const TFiveYearLog& log, EHistoryView e)
{
    THistorySummary summary;
    summary.Update(log.sPath);
    THistoryColumns cols(ViewRange(e, log.iNow));
    summary.FillColumns(log.sPath, cols);
    return cols.nReadings();
}

// The readings of the view straight from the log, once, to check the figures' work by.
std::int64_t nDirectReadings(const TFiveYearLog& log, EHistoryView e)
{
    THistoryColumns cols(ViewRange(e, log.iNow));
    TUtcOffsetTracker offsets;
    ScanDataLog(log.sPath, [&](const TLogRecord& r) { cols.Add(r, offsets.iRealMinuteOf(r)); });
    return cols.nReadings();
}

void BM_ViewVsLineCount(benchmark::State& state, EHistoryView e)
{
    TFiveYearLog& log = Log();
    const std::int64_t nExpected = nDirectReadings(log, e);
    for (auto _ : state) {
        bool boRight = true;
        const TRatioFigure udr = udrInterleave(
            nRounds(7), 3, [&] { boRight = boRight && nViewReadings(log, e) == nExpected; },
            [&] { benchmark::DoNotOptimize(TFiveYearLog::nCountLines(log.sPath)); });
        if (!boRight) {
            state.SkipWithError("the view does not hold the readings of its range");
            return;
        }
        ReportRatio(state, udr);
    }
    state.counters["lines"] = double(log.nLines);
}

void BM_YearViewVsLineCount(benchmark::State& state)
{
    BM_ViewVsLineCount(state, EHistoryView::Year);
}
BENCHMARK(BM_YearViewVsLineCount)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WeekViewVsLineCount(benchmark::State& state)
{
    BM_ViewVsLineCount(state, EHistoryView::Week);
}
BENCHMARK(BM_WeekViewVsLineCount)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MakeSummaryVsLineCount(benchmark::State& state)
{
    TFiveYearLog& log = Log();
    for (auto _ : state) {
        TRatioFigure udr;
        udr.rMeasuredUs = log.rMakeSummaryCpuUs;
        udr.rFloorUs = log.rCountCpuUs;
        udr.rRatio = udr.rRatioLow = udr.rRatioHigh = log.rMakeSummaryCpuUs / log.rCountCpuUs;
        ReportRatio(state, udr);
    }
}
BENCHMARK(BM_MakeSummaryVsLineCount)->Iterations(1)->Unit(benchmark::kMillisecond);

// gx512-report, run with the arguments and its standard output thrown away; the CPU time
// of the child, in microseconds, or -1 when it failed.
double rReportCpuUs(const std::vector<std::string>& lsArgs)
{
    const std::string sProgram = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget())
                                     .dir()
                                     .filePath(QStringLiteral("../gx512-report"))
                                     .toStdString();
    std::vector<char*> argv{const_cast<char*>(sProgram.c_str())};
    for (const std::string& s : lsArgs)
        argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open("/dev/null", O_WRONLY);
        ::dup2(fd, 1);
        ::execv(sProgram.c_str(), argv.data());
        ::_exit(127);
    }
    int iStatus = 0;
    rusage ru{};
    if (pid < 0 || ::wait4(pid, &iStatus, 0, &ru) != pid || !WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0)
        return -1;
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e6 +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

void BM_CsvOfAYearVsLineCount(benchmark::State& state)
{
    TFiveYearLog& log = Log();
    const std::string sSettings = log.dir.File(QStringLiteral("empty.ini")).toStdString();
    WriteFileBytes(QString::fromStdString(sSettings), "");
    const std::vector<std::string> lsArgs{
        "csv", "2025-12-16..2026-12-15", "--log", log.sPath, "--settings", sSettings};
    for (auto _ : state) {
        std::vector<double> vrA, vrB, vrRatio;
        for (int i = 0; i < nRounds(5); ++i) {
            const double c0 = rProcessCpuUs();
            benchmark::DoNotOptimize(TFiveYearLog::nCountLines(log.sPath));
            const double rB = rProcessCpuUs() - c0;
            const double rA = rReportCpuUs(lsArgs);
            if (rA < 0) {
                state.SkipWithError("gx512-report failed");
                return;
            }
            vrA.push_back(rA);
            vrB.push_back(rB);
            vrRatio.push_back(rA / rB);
        }
        ReportRatio(state, udrRatioOfRounds(vrA, vrB, vrRatio));
    }
}
BENCHMARK(BM_CsvOfAYearVsLineCount)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
