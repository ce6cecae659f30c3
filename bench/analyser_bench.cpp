// Cost of one analyser frame as the editor takes it on the message thread
// every refresh: the ring read, the transform and the per-bin work, at every
// size, bare and with smoothing, tilt and a decaying peak line. Compare with
// fft_bench's bare transform of the same size.
#include "lib.h"
#include "measured_plan.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using EnginePtr = std::unique_ptr<Engine, decltype(&dsp_engine_free)>;
using AnalyserPtr = std::unique_ptr<Analyser, decltype(&dsp_analyser_free)>;

// An engine whose output ring holds 65536 frames of a few tones in noise, so
// that no bin is silent.
EnginePtr engineWithMusic()
{
    EnginePtr engine(dsp_engine_new(48000.0f, 512), &dsp_engine_free);
    std::vector<float> left(512), right(512);
    uint32_t seed = 0x1234567u;
    for (uint64_t at = 0; at < 65536; at += left.size()) {
        for (size_t i = 0; i < left.size(); ++i) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            const float t = static_cast<float>(at + i) / 48000.0f;
            const float noise = 0.01f * (static_cast<float>(seed) / 4294967296.0f - 0.5f);
            left[i] = 0.3f * std::sin(6.2831855f * 220.0f * t) + 0.2f * std::sin(6.2831855f * 1661.0f * t) + noise;
            right[i] = 0.5f * left[i] + noise;
        }
        dsp_engine_process(engine.get(), left.data(), right.data(), nullptr, nullptr, left.size());
    }
    return engine;
}

// Arguments: size, and 1 for smoothing 1/3 octave, tilt 4.5 dB/oct and a
// decaying peak line (0 for none of them). On the measured plan, as the editor
// runs once the planner has made it.
void BM_AnalyserProcess(benchmark::State& state)
{
    const EnginePtr engine = engineWithMusic();
    AnalyserPtr analyser(dsp_analyser_new(static_cast<uint64_t>(state.range(0)), 48000.0f), &dsp_analyser_free);
    if (!waitForMeasuredPlan(static_cast<std::size_t>(state.range(0)))) {
        state.SkipWithError("no measured plan");
        return;
    }
    if (state.range(1) != 0)
        dsp_analyser_configure(analyser.get(), 4.5f, 1.0f / 3.0f, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(dsp_analyser_process(analyser.get(), engine.get(), 0, 2, 4));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AnalyserProcess)
    ->ArgsProduct({benchmark::CreateRange(256, 65536, 2), {0, 1}})
    ->ArgNames({"size", "shaped"})
    ->Unit(benchmark::kMicrosecond);

// The key capture's extra per refresh.
void BM_AnalyserChroma(benchmark::State& state)
{
    const EnginePtr engine = engineWithMusic();
    AnalyserPtr analyser(dsp_analyser_new(static_cast<uint64_t>(state.range(0)), 48000.0f), &dsp_analyser_free);
    dsp_analyser_process(analyser.get(), engine.get(), 0, 2, 1);
    float chroma[12];
    for (auto _ : state) {
        dsp_analyser_chroma(analyser.get(), chroma);
        benchmark::DoNotOptimize(chroma);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AnalyserChroma)->RangeMultiplier(8)->Range(512, 65536)->Unit(benchmark::kMicrosecond);

// Creating an analyser on the creating thread (the editor's message thread,
// when the size or the rate changes): its buffers, the process's best plan of
// the size and every table. Never a measurement: that runs on the planner's
// thread.
void BM_AnalyserCreate(benchmark::State& state)
{
    // Timed once the planner's thread has nothing left to do for the size, so
    // that its measurement does not compete for the processor.
    dsp_analyser_free(dsp_analyser_new(static_cast<uint64_t>(state.range(0)), 48000.0f));
    waitForMeasuredPlan(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        AnalyserPtr analyser(dsp_analyser_new(static_cast<uint64_t>(state.range(0)), 48000.0f), &dsp_analyser_free);
        benchmark::DoNotOptimize(analyser.get());
    }
}
BENCHMARK(BM_AnalyserCreate)->RangeMultiplier(4)->Range(256, 65536)->Unit(benchmark::kMicrosecond);

// The same while the planner's thread holds the planner lock, as it does for
// the whole of a measurement (0.7 s at 65536 points): creation must not wait.
void BM_AnalyserCreateWhilePlannerBusy(benchmark::State& state)
{
    const auto size = static_cast<uint64_t>(state.range(0));
    // The process's estimated plans exist once any analyser was made.
    AnalyserPtr first(dsp_analyser_new(size, 48000.0f), &dsp_analyser_free);
    waitForMeasuredPlan(static_cast<std::size_t>(size));
    std::promise<void> locked;
    std::promise<void> done;
    std::thread busy([&] {
        std::lock_guard<std::mutex> lock(velorin::FftPlanner::plannerLock());
        locked.set_value();
        done.get_future().wait();
    });
    locked.get_future().wait();
    for (auto _ : state) {
        AnalyserPtr analyser(dsp_analyser_new(size, 48000.0f), &dsp_analyser_free);
        benchmark::DoNotOptimize(analyser.get());
    }
    done.set_value();
    busy.join();
}
BENCHMARK(BM_AnalyserCreateWhilePlannerBusy)->Arg(65536)->Unit(benchmark::kMicrosecond);

} // namespace
