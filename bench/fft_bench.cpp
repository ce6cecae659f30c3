// Cost of one real forward transform, as an analyser runs it on the message
// thread every refresh, at every size it may use.
#include "real_fft.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>

namespace {

void BM_RealFftForward(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    velorin::RealFft fft(n);
    float* input = fft.input();
    for (size_t i = 0; i < n; ++i)
        input[i] = std::sin(0.01f * static_cast<float>(i)) + 0.25f * std::sin(0.37f * static_cast<float>(i));
    // The input is not refilled: the analyser's refill is its own cost, and
    // pausing the timer around it would cost more than a small transform.
    for (auto _ : state) {
        fft.forward();
        benchmark::DoNotOptimize(fft.output());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RealFftForward)->RangeMultiplier(2)->Range(256, 65536)->Unit(benchmark::kMicrosecond);

// Creating an analyser's transform: allocation and planning under the lock.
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
