// Before any test runs: every transform size's measured plan, as a process
// has it once its planner is done. Two analysers of a size give the same bits
// only on the same plan, and the analyser tests compare analysers with each
// other; without this, a plan that becomes ready between two of their frames
// would move a bin by a float step.
#include "fft_planner.h"
#include "real_fft.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <thread>

namespace {

class SettledPlans : public ::testing::Environment {
public:
    void SetUp() override
    {
        for (std::size_t n = velorin::RealFft::kMinSize; n <= velorin::RealFft::kMaxSize; n *= 2)
            velorin::RealFft ask(n);
        // Far beyond the second or two the measurements take.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        for (std::size_t n = velorin::RealFft::kMinSize; n <= velorin::RealFft::kMaxSize; n *= 2) {
            while (!velorin::FftPlanner::process().measuredPlan(n) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_NE(velorin::FftPlanner::process().measuredPlan(n), nullptr) << "no measured plan of " << n;
        }
    }
};

const auto* const settled = ::testing::AddGlobalTestEnvironment(new SettledPlans);

} // namespace
