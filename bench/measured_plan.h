// The benchmarks time what the editor runs in its steady state: the transform
// on its measured plan. The planner's thread measures in the background; this
// waits for it.
#pragma once

#include "fft_planner.h"

#include <chrono>
#include <cstddef>
#include <thread>

// True once the process's measured plan of size n is ready (false after a
// minute, far beyond any measurement).
inline bool waitForMeasuredPlan(std::size_t n)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!velorin::FftPlanner::process().measuredPlan(n)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
