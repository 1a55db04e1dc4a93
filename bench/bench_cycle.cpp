// The cost of one cycle in which the device is not read.

#include "tests/common/GX512Rig.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

void BM_HeartOfCodeWithoutRead(benchmark::State& state)
{
    TGX512Rig rig;
    rig.Activate();
    rig.f1->wHowOftenCrude = 65535; // no read after cycle 0
    rig.f1->liCycles = 1;
    for (auto _ : state) {
        rig.f1->HeartOfCode();
        if (rig.f1->liCycles % 240 == 0) // keep scrolls out of the measure
            ++rig.f1->liCycles;
    }
}
BENCHMARK(BM_HeartOfCodeWithoutRead);

} // namespace
