// Cost of the processing chain per stereo frame: every stage neutral, every
// stage on, and the decay after noise where filter states turn denormal,
// in the chain itself and through the engine's flat interface.
#include "chain.h"
#include "engine_params.h"
#include "flush_to_zero.h"
#include "lib.h"
#include "set_param.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

struct Setting {
    uint32_t index;
    float value;
};

// Every stage of the chain on.
std::vector<Setting> allOnSettings()
{
    std::vector<Setting> settings = {
        {ENGINE_PARAM_HP_FREQ, 30.0f},          {ENGINE_PARAM_LP_FREQ, 16000.0f},
        {ENGINE_PARAM_BAND_MODE, 2.0f},         {ENGINE_PARAM_BAND_FREQ, 1500.0f},
        {ENGINE_PARAM_XOVER_SLOPE48, 1.0f},     {ENGINE_PARAM_XOVER_GAIN_LOW, 0.8f},
        {ENGINE_PARAM_XOVER_GAIN_HIGH, 1.2f},   {ENGINE_PARAM_LEVEL_MATCH, 1.0f},
        {ENGINE_PARAM_TRAINER, 1.0f},           {ENGINE_PARAM_POLARITY_LEFT, 1.0f},
        {ENGINE_PARAM_MONITOR, 2.0f},           {ENGINE_PARAM_OUTPUT_GAIN, 0.9f},
    };
    // Every listen band but one, so the sum is not a plain all-pass.
    for (uint32_t i = 0; i < 7; ++i)
        settings.push_back({ENGINE_PARAM_LISTEN_FIRST + i, i == 3 ? 0.0f : 1.0f});
    for (uint32_t i = 0; i < 5; ++i)
        settings.push_back({ENGINE_PARAM_TROUBLE_FIRST + i, 1.0f});
    return settings;
}

// A chain with the engine's defaults (every stage neutral).
struct Rig {
    velorin::EngineParams params;
    velorin::Chain chain;

    explicit Rig(bool allOn)
    {
        if (allOn)
            for (const auto& s : allOnSettings())
                velorin::setParam(params, s.index, s.value, kRate);
        chain.reset(kRate, params.trainerOn);
        chain.updateParameters(params, kRate, true);
        // The trainer is wanted at full noise from the first block, but its
        // crossfade must keep running as in use.
        chain.trainer.crossfade = 0.5f;
    }
};

// A fixed noise signal, the same every run.
std::vector<float> noise(std::size_t frames, uint32_t seed)
{
    std::vector<float> out(frames);
    for (float& x : out) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        x = static_cast<float>(seed) * 2.3283064e-10f - 0.5f;
    }
    return out;
}

void setFramesCounter(benchmark::State& state, double framesPerIteration)
{
    // Shown as seconds per stereo frame (e.g. "98n" for 98 ns).
    state.counters["per_frame"] = benchmark::Counter(
        framesPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Arguments: the block length, then 1 with the caller's flush-to-zero mode, 0
// without (the chain sets the mode itself, so the two should cost the same).
void runBlocks(benchmark::State& state, bool allOn)
{
    const std::size_t block = static_cast<std::size_t>(state.range(0));
    const FlushToZero ftz(state.range(1) != 0);
    auto rig = std::make_unique<Rig>(allOn);
    const std::vector<float> sourceL = noise(block, 1), sourceR = noise(block, 2);
    const std::vector<float> refL = noise(block, 3), refR = noise(block, 4);
    std::vector<float> left(block), right(block);
    const float* refLeft = allOn ? refL.data() : nullptr;
    const float* refRight = allOn ? refR.data() : nullptr;

    for (auto _ : state) {
        std::copy(sourceL.begin(), sourceL.end(), left.begin());
        std::copy(sourceR.begin(), sourceR.end(), right.begin());
        rig->chain.process(rig->params, kRate, left.data(), right.data(), refLeft, refRight, block);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    setFramesCounter(state, static_cast<double>(block));
}

void BM_ChainNeutral(benchmark::State& state) { runBlocks(state, false); }
void BM_ChainAllOn(benchmark::State& state) { runBlocks(state, true); }

constexpr std::size_t kDecayBlock = 512;

// Per iteration about one second at 48 kHz through `process` (left, right,
// frames): 0.1 s of noise, then 0.9 s of silence in which the filter states
// decay through the denormal range.
template <typename Process>
void runDecayAfterNoise(benchmark::State& state, Process&& process)
{
    constexpr int kNoiseBlocks = 10, kSilentBlocks = 84;
    const std::vector<float> sourceL = noise(kDecayBlock, 1), sourceR = noise(kDecayBlock, 2);
    std::vector<float> left(kDecayBlock), right(kDecayBlock);

    for (auto _ : state) {
        for (int b = 0; b < kNoiseBlocks + kSilentBlocks; ++b) {
            if (b < kNoiseBlocks) {
                std::copy(sourceL.begin(), sourceL.end(), left.begin());
                std::copy(sourceR.begin(), sourceR.end(), right.begin());
            } else {
                std::fill(left.begin(), left.end(), 0.0f);
                std::fill(right.begin(), right.end(), 0.0f);
            }
            process(left.data(), right.data(), kDecayBlock);
            benchmark::DoNotOptimize(left.data());
        }
    }
    setFramesCounter(state, static_cast<double>(kDecayBlock * (kNoiseBlocks + kSilentBlocks)));
}

// The chain with every stage on, the trainer off (the noise must stop too).
// Argument: 1 with the caller's flush-to-zero mode, 0 without; the chain sets
// the mode itself, so the two should cost the same.
void BM_ChainDecayAfterNoise(benchmark::State& state)
{
    const FlushToZero ftz(state.range(0) != 0);
    auto rig = std::make_unique<Rig>(true);
    velorin::setParam(rig->params, ENGINE_PARAM_TRAINER, 0.0f, kRate);
    runDecayAfterNoise(state, [&](float* left, float* right, std::size_t frames) {
        rig->chain.process(rig->params, kRate, left, right, nullptr, nullptr, frames);
    });
}

// The same through the engine's flat interface, which sets the mode itself:
// the figure is the same whether the caller set it (1) or not (0). It
// includes the metering and ring writes that follow the chain.
void BM_EngineDecayAfterNoise(benchmark::State& state)
{
    const FlushToZero callerMode(state.range(0) != 0);
    std::unique_ptr<Engine, decltype(&dsp_engine_free)> engine(dsp_engine_new(kRate, kDecayBlock), &dsp_engine_free);
    for (const auto& s : allOnSettings())
        if (s.index != ENGINE_PARAM_TRAINER)
            dsp_engine_set_param(engine.get(), s.index, s.value);
    runDecayAfterNoise(state, [&](float* left, float* right, std::size_t frames) {
        dsp_engine_process(engine.get(), left, right, nullptr, nullptr, frames);
    });
}

} // namespace

BENCHMARK(BM_ChainNeutral)->ArgNames({"block", "ftz"})->ArgsProduct({{64, 512, 4096}, {1, 0}});
BENCHMARK(BM_ChainAllOn)->ArgNames({"block", "ftz"})->ArgsProduct({{64, 512, 4096}, {1, 0}});
BENCHMARK(BM_ChainDecayAfterNoise)->ArgName("ftz")->Arg(1)->Arg(0);
BENCHMARK(BM_EngineDecayAfterNoise)->ArgName("caller_ftz")->Arg(1)->Arg(0);
