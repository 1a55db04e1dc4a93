#pragma once
// Runs a number of cycles the way the running program does, each from a timer tick served
// by the event loop, calling a step of the test's own before each. A second timer measures
// the longest time the window went unserved meanwhile.

#include "app/TGX512f1.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct TCycleRun {
    std::vector<std::string> lsOutcomes; // each cycle's outcome line ("Record: ...", "Read failed: ...")
    long long msLongestUnserved = 0;
};

// BeforeCycle(i) runs before cycle i (from 0). Stops after nCycles cycles, when the main
// window has closed, or at msMax.
TCycleRun RunCyclesThroughTheTimer(TGX512f1& f, int nCycles, const std::function<void(int)>& BeforeCycle,
                                   std::chrono::milliseconds msMax = std::chrono::seconds(90));

// The records among the main memo's lines, in order.
std::vector<std::string> lsShownRecords(TGX512f1& f);
