// The whole-file save of a published image (30 KB) by temporary file and rename, with and
// without waiting for the disk, against a plain write of the same bytes into an existing
// file: what the sync would add to every save. And the journal of the data log: a batch of
// 30 readings, each appended to the journal and synced, then flushed and the journal
// emptied, against the flush of the same 30 records alone. Runs in the build folder, which is on the
// disk the program would use, rather than in /tmp, which may be held in memory.

#include "files/AtomicFile.h"
#include "files/DataLog.h"
#include "files/Journal.h"

#include "Interleave.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kcbImage = 30000;

struct TSaveBench {
    QTemporaryDir dir{QDir::current().filePath(QStringLiteral("bench-files-XXXXXX"))};
    QByteArray ba{kcbImage, 'j'};
    QString sPath = dir.filePath(QStringLiteral("graph.jpg"));
};

void Check(const QString& sReason)
{
    if (!sReason.isEmpty())
        throw std::runtime_error(sReason.toStdString());
}

void BM_WriteInPlace(benchmark::State& state)
{
    TSaveBench b;
    for (auto _ : state)
        Check(sWriteFileInPlace(b.sPath, b.ba));
}
BENCHMARK(BM_WriteInPlace)->Unit(benchmark::kMicrosecond);

void BM_SaveAtomically(benchmark::State& state)
{
    TSaveBench b;
    const TDiskSync sync = state.range(0) != 0 ? TDiskSync::kSync : TDiskSync::kNoSync;
    for (auto _ : state)
        Check(sWriteFileAtomically(b.sPath, b.ba, sync));
}
BENCHMARK(BM_SaveAtomically)->ArgName("sync")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

struct TJournalBench {
    QTemporaryDir dir{QDir::current().filePath(QStringLiteral("bench-journal-XXXXXX"))};
    std::string sLog = dir.filePath(QLatin1String(ksDataLogFileName)).toStdString();
    TDataLogJournal journal{sLog};
    std::vector<std::string> lsBatch;
    int iCycle = 0;

    // The next 30 records, as the cycle builds them.
    void NextBatch()
    {
        lsBatch.clear();
        for (int i = 0; i < kLinesPerFlush; ++i) {
            char ac[64];
            std::snprintf(ac, sizeof ac, "26c16h05,0,255,  12, -34, 567,  89,0,%5d", ++iCycle);
            lsBatch.emplace_back(ac);
        }
    }
    void Flush()
    {
        TVectorLineQueue q(lsBatch);
        AppendToDataLog(sLog, q);
    }
};

void CheckEmpty(const std::string& sReason)
{
    if (!sReason.empty())
        throw std::runtime_error(sReason);
}

// Per batch of 30 readings, so the ratio is also the ratio per reading.
void BM_JournalledBatchVsFlushAlone(benchmark::State& state)
{
    TJournalBench b;
    for (auto _ : state)
        ReportRatio(state, udrInterleave(
                               nRounds(11), 2,
                               [&] {
                                   b.NextBatch();
                                   for (const std::string& s : b.lsBatch)
                                       CheckEmpty(b.journal.sAppend(s));
                                   b.Flush();
                                   CheckEmpty(b.journal.sClear());
                               },
                               [&] {
                                   b.NextBatch();
                                   b.Flush();
                               }));
}
BENCHMARK(BM_JournalledBatchVsFlushAlone)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
