#pragma once
// A figure as a ratio to its floor, both measured in the same run: the program's work (A)
// and the bare work it is compared with (B) take turns in rounds, A first in one round and
// B first in the next, so that a change in the load of a shared machine falls on both.
// The figure is the median of the rounds' ratios; the lowest and highest show the spread.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

struct TRatioFigure {
    double rMeasuredUs = 0;     // median CPU time of one A, in microseconds
    double rFloorUs = 0;        // median CPU time of one B
    double rRatio = 0;          // median over the rounds of (CPU time of A) / (CPU time of B)
    double rRatioLow = 0;       // the lowest round
    double rRatioHigh = 0;      // the highest round
    double rWallRatio = 0;      // as rRatio, in wall-clock time
    double rMeasuredWallUs = 0; // median wall-clock time of one A
};

inline double rMedian(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A figure from the CPU times of A and B in each round, and their ratio in each round.
inline TRatioFigure udrRatioOfRounds(const std::vector<double>& vrA, const std::vector<double>& vrB,
                                     const std::vector<double>& vrRatio)
{
    TRatioFigure udr;
    udr.rMeasuredUs = rMedian(vrA);
    udr.rFloorUs = rMedian(vrB);
    udr.rRatio = rMedian(vrRatio);
    if (!vrRatio.empty()) {
        udr.rRatioLow = *std::min_element(vrRatio.begin(), vrRatio.end());
        udr.rRatioHigh = *std::max_element(vrRatio.begin(), vrRatio.end());
    }
    return udr;
}

// The rounds of a figure: GX_BENCH_ROUNDS when set (scripts/bench.sh --quick sets fewer),
// else nDefault.
inline int nRounds(int nDefault)
{
    const char* s = std::getenv("GX_BENCH_ROUNDS");
    const int n = s ? std::atoi(s) : 0;
    return n > 0 ? n : nDefault;
}

// The CPU time of the whole process, in microseconds: the threads that a fetch starts and
// the loopback server's count on both sides. CPU time rather than wall-clock time, so that
// what other programs on a shared machine take does not count.
inline double rProcessCpuUs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// Runs nRounds rounds of nPerRound A's and nPerRound B's.
template <class TA, class TB> TRatioFigure udrInterleave(int nRounds, int nPerRound, TA&& a, TB&& b)
{
    using TClock = std::chrono::steady_clock;
    struct TTimes {
        double rCpuUs, rWallUs;
    };
    auto udrTime = [nPerRound](auto& f) {
        const auto tp = TClock::now();
        const double rCpu = rProcessCpuUs();
        for (int i = 0; i < nPerRound; ++i)
            f();
        return TTimes{(rProcessCpuUs() - rCpu) / nPerRound,
                      std::chrono::duration<double, std::micro>(TClock::now() - tp).count() / nPerRound};
    };
    std::vector<double> vrA, vrB, vrRatio, vrWallRatio, vrWallA;
    for (int i = 0; i < nRounds; ++i) {
        TTimes udrA{}, udrB{};
        if (i % 2 == 0) {
            udrA = udrTime(a);
            udrB = udrTime(b);
        } else {
            udrB = udrTime(b);
            udrA = udrTime(a);
        }
        vrA.push_back(udrA.rCpuUs);
        vrB.push_back(udrB.rCpuUs);
        vrRatio.push_back(udrA.rCpuUs / udrB.rCpuUs);
        vrWallRatio.push_back(udrA.rWallUs / udrB.rWallUs);
        vrWallA.push_back(udrA.rWallUs);
    }
    TRatioFigure udr = udrRatioOfRounds(vrA, vrB, vrRatio);
    udr.rWallRatio = rMedian(vrWallRatio);
    udr.rMeasuredWallUs = rMedian(vrWallA);
    return udr;
}

// The figure as counters of a benchmark that runs one iteration: scripts/bench.sh reads
// them from the program's CSV output, which wants the same counters in every benchmark of
// a program.
inline void ReportRatio(benchmark::State& state, const TRatioFigure& udr)
{
    state.counters["measured_us"] = udr.rMeasuredUs;
    state.counters["wall_us"] = udr.rMeasuredWallUs;
    state.counters["floor_us"] = udr.rFloorUs;
    state.counters["ratio"] = udr.rRatio;
    state.counters["ratio_low"] = udr.rRatioLow;
    state.counters["ratio_high"] = udr.rRatioHigh;
    state.counters["wall_ratio"] = udr.rWallRatio;
}

// A figure without a floor: only its times, the ratios left at 0.
inline void ReportTimes(benchmark::State& state, double rCpuUs, double rWallUs)
{
    TRatioFigure udr;
    udr.rMeasuredUs = rCpuUs;
    udr.rMeasuredWallUs = rWallUs;
    ReportRatio(state, udr);
}
