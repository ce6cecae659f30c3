// Cost of the engine's metering per stereo frame, against libebur128 doing
// the loudness and true peak alone on the same signal; and of the whole
// engine with every stage on.
#include "flush_to_zero.h"
#include "lib.h"
#include "metering.h"
#include "published_meters.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr std::size_t kSignalFrames = 10 * 48000;

// Ten seconds of noise, the same every run, read block after block.
struct Signal {
    std::vector<float> left, right, interleaved;

    Signal() : left(kSignalFrames), right(kSignalFrames), interleaved(2 * kSignalFrames)
    {
        uint32_t seed = 1;
        auto next = [&seed] {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            return static_cast<float>(seed) * 2.3283064e-10f - 0.5f;
        };
        for (std::size_t i = 0; i < kSignalFrames; ++i) {
            left[i] = 0.5f * next();
            right[i] = 0.5f * next();
            interleaved[2 * i] = left[i];
            interleaved[2 * i + 1] = right[i];
        }
    }
};

const Signal& signal()
{
    static const Signal s;
    return s;
}

void setFramesCounter(benchmark::State& state, std::size_t framesPerIteration)
{
    // Shown as seconds per stereo frame (e.g. "20n" for 20 ns).
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(framesPerIteration),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

using EnginePtr = std::unique_ptr<Engine, decltype(&dsp_engine_free)>;

// dsp_engine_process with every stage neutral: the chain only copies, so
// what is measured is the metering and the ring writes.
void BM_EngineMetering(benchmark::State& state)
{
    const FlushToZero ftz;
    const auto block = static_cast<std::size_t>(state.range(0));
    EnginePtr engine(dsp_engine_new(kRate, static_cast<uint32_t>(block)), &dsp_engine_free);
    const Signal& s = signal();
    std::vector<float> left(block), right(block);
    std::size_t at = 0;
    for (auto _ : state) {
        std::copy_n(s.left.begin() + at, block, left.begin());
        std::copy_n(s.right.begin() + at, block, right.begin());
        dsp_engine_process(engine.get(), left.data(), right.data(), nullptr, nullptr, block);
        TarnMeters meters;
        dsp_engine_get_meters(engine.get(), &meters);
        benchmark::DoNotOptimize(meters);
        at = at + 2 * block <= kSignalFrames ? at + block : 0;
    }
    setFramesCounter(state, block);
}

// The measurements alone, without the chain, the rings or the interface.
void BM_MeteringOnly(benchmark::State& state)
{
    const FlushToZero ftz;
    const auto block = static_cast<std::size_t>(state.range(0));
    auto metering = std::make_unique<velorin::Metering>();
    auto published = std::make_unique<velorin::PublishedMeters>();
    const velorin::LevelMatch levelMatch; // its gain, 1, is published with the figures
    metering->reset(kRate);
    const Signal& s = signal();
    std::size_t at = 0;
    for (auto _ : state) {
        metering->process(s.left.data() + at, s.right.data() + at, nullptr, nullptr, block, 0.0f);
        published->publish({*metering, levelMatch});
        at = at + 2 * block <= kSignalFrames ? at + block : 0;
    }
    setFramesCounter(state, block);
}

struct Ebur128Deleter {
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};

// libebur128 with momentary, short-term, integrated loudness (in its
// fixed-memory histogram mode, as a real-time meter needs) and true peak.
// Argument 1 also reads all four every 100 ms, as a meter display would.
void BM_Libebur128(benchmark::State& state)
{
    const FlushToZero ftz;
    constexpr std::size_t kBlock = 512;
    const bool read = state.range(0) != 0;
    std::unique_ptr<ebur128_state, Ebur128Deleter> meter(ebur128_init(
        2, static_cast<unsigned long>(kRate),
        EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM));
    const Signal& s = signal();
    std::size_t at = 0, sinceRead = 0;
    for (auto _ : state) {
        ebur128_add_frames_float(meter.get(), s.interleaved.data() + 2 * at, kBlock);
        sinceRead += kBlock;
        if (read && sinceRead >= 4800) {
            sinceRead -= 4800;
            double m = 0, st = 0, i = 0, tpL = 0, tpR = 0;
            ebur128_loudness_momentary(meter.get(), &m);
            ebur128_loudness_shortterm(meter.get(), &st);
            ebur128_loudness_global(meter.get(), &i);
            ebur128_true_peak(meter.get(), 0, &tpL);
            ebur128_true_peak(meter.get(), 1, &tpR);
            benchmark::DoNotOptimize(m + st + i + tpL + tpR);
        }
        at = at + 2 * kBlock <= kSignalFrames ? at + kBlock : 0;
    }
    setFramesCounter(state, kBlock);
}

// Every stage of the chain on, with a reference and level match, plus the
// metering: the engine's heaviest ordinary block.
void BM_EngineAllOn(benchmark::State& state)
{
    const FlushToZero ftz;
    const auto block = static_cast<std::size_t>(state.range(0));
    EnginePtr engine(dsp_engine_new(kRate, static_cast<uint32_t>(block)), &dsp_engine_free);
    const struct { uint32_t index; float value; } settings[] = {
        {ENGINE_PARAM_HP_FREQ, 30.0f},        {ENGINE_PARAM_LP_FREQ, 16000.0f},
        {ENGINE_PARAM_BAND_MODE, 2.0f},       {ENGINE_PARAM_BAND_FREQ, 1500.0f},
        {ENGINE_PARAM_XOVER_SLOPE48, 1.0f},   {ENGINE_PARAM_XOVER_GAIN_LOW, 0.8f},
        {ENGINE_PARAM_XOVER_GAIN_HIGH, 1.2f}, {ENGINE_PARAM_LEVEL_MATCH, 1.0f},
        {ENGINE_PARAM_TRAINER, 1.0f},         {ENGINE_PARAM_POLARITY_LEFT, 1.0f},
        {ENGINE_PARAM_OUTPUT_GAIN, 0.9f},
    };
    for (const auto& setting : settings)
        dsp_engine_set_param(engine.get(), setting.index, setting.value);
    for (uint32_t i = 0; i < 7; ++i) // every listen band but one, so the sum is not a plain all-pass
        dsp_engine_set_param(engine.get(), ENGINE_PARAM_LISTEN_FIRST + i, i == 3 ? 0.0f : 1.0f);
    for (uint32_t i = 0; i < 5; ++i)
        dsp_engine_set_param(engine.get(), ENGINE_PARAM_TROUBLE_FIRST + i, 1.0f);
    dsp_engine_reset(engine.get());

    const Signal& s = signal();
    std::vector<float> left(block), right(block);
    std::size_t at = 0;
    for (auto _ : state) {
        std::copy_n(s.left.begin() + at, block, left.begin());
        std::copy_n(s.right.begin() + at, block, right.begin());
        // The reference is the signal a few seconds later.
        const std::size_t ref = (at + kSignalFrames / 2) % (kSignalFrames - block);
        dsp_engine_process(engine.get(), left.data(), right.data(), s.left.data() + ref, s.right.data() + ref,
                           block);
        benchmark::DoNotOptimize(left.data());
        at = at + 2 * block <= kSignalFrames ? at + block : 0;
    }
    setFramesCounter(state, block);
}

} // namespace

BENCHMARK(BM_EngineMetering)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_MeteringOnly)->Arg(512);
BENCHMARK(BM_Libebur128)->ArgName("read")->Arg(0)->Arg(1);
BENCHMARK(BM_EngineAllOn)->Arg(64)->Arg(512)->Arg(4096);
