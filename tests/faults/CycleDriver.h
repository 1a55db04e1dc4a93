#pragma once
// Runs a number of cycles the way the running program does, each from a timer tick served
// by the event loop, calling a step of the test's own before each. A second timer measures
// the longest time the event loop went unserved meanwhile.

#include "core/THarvest.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct TCycleRun {
    std::vector<std::string> lsOutcomes; // each cycle's outcome line ("Record: ...", "Read failed: ...")
    long long msLongestUnserved = 0;
};

// BeforeCycle(i) runs before cycle i (from 0). Stops after nCycles cycles, when the
// harvest has closed, or at msMax.
TCycleRun RunCyclesThroughTheTimer(THarvest& h, int nCycles, const std::function<void(int)>& BeforeCycle,
                                   std::chrono::milliseconds msMax = std::chrono::seconds(90));
