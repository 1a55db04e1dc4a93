// The recovery of a journal of 160,000 lines (a run killed after a long time without a
// flush) into the data log, against the floor: a bare read of the same journal file, line
// by line, and an append of the same lines to a data log, synced once. Both first put the
// same journal bytes in place, so that the rounds do the same work around the part
// measured. The single-shot benchmarks (BM_RecoverOnce, BM_BareReadAndAppendOnce) are for
// callgrind's instruction counts:
//   valgrind --tool=callgrind build/bench/bench_journal --benchmark_filter=BM_RecoverOnce
//   valgrind --tool=callgrind build/bench/bench_journal --benchmark_filter=BM_BareReadAndAppendOnce

#include "files/DataLog.h"
#include "files/Journal.h"
#include "files/TextFileNS4.h"

#include "Interleave.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int knLines = 160000;

void WriteAll(const std::string& sPath, const std::string& s, int iFlags)
{
    const int fd = ::open(sPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | iFlags, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot open " + sPath);
    for (std::size_t n = 0; n < s.size();) {
        const ssize_t k = ::write(fd, s.data() + n, s.size() - n);
        if (k <= 0)
            throw std::runtime_error("cannot write " + sPath);
        n += std::size_t(k);
    }
    ::close(fd);
}

struct TJournalReplay {
    QTemporaryDir dir{QDir::current().filePath(QStringLiteral("bench-journal-XXXXXX"))};
    std::string sLog = dir.filePath(QLatin1String(ksDataLogFileName)).toStdString();
    std::string sJournal = sJournalPathFor(sLog);
    std::string sBareLog = dir.filePath(QStringLiteral("bare.txt")).toStdString();
    std::string sBareJournal = dir.filePath(QStringLiteral("bare.journal")).toStdString();
    std::string sJournalBytes;

    TJournalReplay()
    {
        sJournalBytes = sJournalFrame("=== GX512 journal; absent; data log " + sLog) + "\r\n";
        for (int i = 0; i < knLines; ++i) {
            char ac[64];
            std::snprintf(ac, sizeof ac, "26c16h05,0,255,  12, -34, 567,  89,0,%6d", i);
            sJournalBytes.append(sJournalFrame(ac)).append("\r\n");
        }
    }
    // The program's recovery, from a journal left by a killed run into a new data log.
    [[gnu::noinline]] void Recover()
    {
        ::unlink(sLog.c_str());
        WriteAll(sJournal, sJournalBytes, O_TRUNC);
        TDataLogJournal j(sLog);
        const TJournalRecovery r = j.Recover({}, "20261216-170005");
        if (!r.sError.empty() || r.nRecovered != std::size_t(knLines))
            throw std::runtime_error("the recovery did not write every line: " + r.sError);
    }
    // The floor: the same bytes read line by line and appended, synced once.
    [[gnu::noinline]] void BareReadAndAppend()
    {
        ::unlink(sBareLog.c_str());
        WriteAll(sBareJournal, sJournalBytes, O_TRUNC);
        std::FILE* f = std::fopen(sBareJournal.c_str(), "rb");
        if (!f)
            throw std::runtime_error("cannot read the journal");
        std::string sOut;
        char ac[256];
        while (std::fgets(ac, sizeof ac, f))
            sOut.append(ac);
        std::fclose(f);
        WriteAll(sBareLog, sOut, O_APPEND);
        const int fd = ::open(sBareLog.c_str(), O_WRONLY | O_CLOEXEC);
        ::fdatasync(fd);
        ::close(fd);
    }
};

void BM_RecoverVsBareReadAndAppend(benchmark::State& state)
{
    TJournalReplay b;
    for (auto _ : state)
        ReportRatio(state, udrInterleave(
                               nRounds(9), 1, [&] { b.Recover(); }, [&] { b.BareReadAndAppend(); }));
}
BENCHMARK(BM_RecoverVsBareReadAndAppend)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RecoverOnce(benchmark::State& state)
{
    TJournalReplay b;
    for (auto _ : state)
        b.Recover();
}
BENCHMARK(BM_RecoverOnce)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BareReadAndAppendOnce(benchmark::State& state)
{
    TJournalReplay b;
    for (auto _ : state)
        b.BareReadAndAppend();
}
BENCHMARK(BM_BareReadAndAppendOnce)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
