// Cost of one real forward transform, as an analyser runs it on the message
// thread every refresh, at every size it may use; and what the planner's
// thread spends to make the measured plans, on a first run and from wisdom.
#include "fft_planner.h"
#include "measured_plan.h"
#include "real_fft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstddef>
#include <mutex>

namespace {

void fillWithTones(float* input, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        input[i] = std::sin(0.01f * static_cast<float>(i)) + 0.25f * std::sin(0.37f * static_cast<float>(i));
}

// On the measured plan, as analysers run once the planner has made it.
void BM_RealFftForward(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    velorin::RealFft fft(n);
    if (!waitForMeasuredPlan(n)) {
        state.SkipWithError("no measured plan");
        return;
    }
    fillWithTones(fft.input(), n);
    // The input is not refilled: the analyser's refill is its own cost, and
    // pausing the timer around it would cost more than a small transform.
    for (auto _ : state) {
        fft.forward();
        benchmark::DoNotOptimize(fft.output());
        benchmark::ClobberMemory();
    }
    state.counters["measured"] = fft.usesMeasuredPlan() ? 1 : 0;
}
BENCHMARK(BM_RealFftForward)->RangeMultiplier(2)->Range(256, 65536)->Unit(benchmark::kMicrosecond);

// FFTW's estimated plan, which an analyser runs until the measured one is
// ready (and all the time before the planner existed).
void BM_FftwEstimatedForward(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    float* in = fftwf_alloc_real(n);
    fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
    fftwf_plan plan;
    {
        std::lock_guard<std::mutex> lock(velorin::FftPlanner::plannerLock());
        plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE);
    }
    fillWithTones(in, n);
    for (auto _ : state) {
        fftwf_execute_dft_r2c(plan, in, out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    std::lock_guard<std::mutex> lock(velorin::FftPlanner::plannerLock());
    fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(in);
}
BENCHMARK(BM_FftwEstimatedForward)->Arg(8192)->Arg(65536)->Unit(benchmark::kMicrosecond);

// The planner thread's work for one size: a first run measures (FFTW forgets
// its wisdom before each iteration here); a later run plans from the saved
// wisdom. Neither runs on the thread that creates analysers.
void planMeasured(benchmark::State& state, bool fromWisdom)
{
    const size_t n = static_cast<size_t>(state.range(0));
    float* in = fftwf_alloc_real(n);
    fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
    std::lock_guard<std::mutex> lock(velorin::FftPlanner::plannerLock());
    fftwf_forget_wisdom();
    if (fromWisdom)
        fftwf_destroy_plan(fftwf_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_MEASURE));
    for (auto _ : state) {
        if (!fromWisdom) {
            state.PauseTiming();
            fftwf_forget_wisdom();
            state.ResumeTiming();
        }
        fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in, out,
                                                FFTW_MEASURE | (fromWisdom ? FFTW_WISDOM_ONLY : 0u));
        benchmark::DoNotOptimize(plan);
        fftwf_destroy_plan(plan);
    }
    fftwf_free(out);
    fftwf_free(in);
}

void BM_FftPlanMeasuredFirstRun(benchmark::State& state)
{
    planMeasured(state, false);
}
BENCHMARK(BM_FftPlanMeasuredFirstRun)->Arg(8192)->Arg(65536)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FftPlanFromWisdom(benchmark::State& state)
{
    planMeasured(state, true);
}
BENCHMARK(BM_FftPlanFromWisdom)->Arg(8192)->Arg(65536)->Unit(benchmark::kMillisecond);

// Creating an analyser's transform on the creating thread: allocation and the
// process's best plan of the size, made once per process.
void BM_RealFftCreate(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        velorin::RealFft fft(n);
        benchmark::DoNotOptimize(fft.input());
    }
}
BENCHMARK(BM_RealFftCreate)->RangeMultiplier(4)->Range(256, 65536)->Unit(benchmark::kMicrosecond);

} // namespace
