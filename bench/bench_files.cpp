// The whole-file save of a published image (30 KB) by temporary file and rename, with and
// without waiting for the disk, against a plain write of the same bytes into an existing
// file: what the sync would add to every save. Runs in the build folder, which is on the
// disk the program would use, rather than in /tmp, which may be held in memory.

#include "files/AtomicFile.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

constexpr int kcbImage = 30000;

struct TSaveBench {
    QTemporaryDir dir{QDir::current().filePath("bench-files-XXXXXX")};
    QByteArray ba{kcbImage, 'j'};
    QString sPath = dir.filePath("graph.jpg");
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

} // namespace
