// The output's levels in the meter block: RMS, decaying sample peaks and
// correlation; and that an engine reset leaves the meters as a new engine's.
#include "meter_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

using namespace meter_test;

TEST(OutputLevels, RmsPeakAndCorrelationOfSteadySignals)
{
    const std::size_t frames = 96000; // 2 s: the 300 ms smoothing has settled
    const Stereo sine = tone(441.0, {{2.0, 0.0}}, 48000.0);
    const std::vector<float> noiseA = whiteNoise(frames, 11, 0.2), noiseB = whiteNoise(frames, 12, 0.2);
    std::vector<float> half(frames), inverted(frames), silence(frames, 0.0f);
    for (std::size_t i = 0; i < frames; ++i) {
        half[i] = 0.5f * sine.left[i];
        inverted[i] = -sine.left[i];
    }
    const struct {
        const char* name;
        Stereo signal;
        float rmsL, rmsR, peakL, peakR, corr, tolerance;
    } cases[] = {
        {"identical", {sine.left, sine.left}, 0.7071f, 0.7071f, 1.0f, 1.0f, 1.0f, 1e-3f},
        {"half on the right", {sine.left, half}, 0.7071f, 0.3536f, 1.0f, 0.5f, 1.0f, 1e-3f},
        {"inverted", {sine.left, inverted}, 0.7071f, 0.7071f, 1.0f, 1.0f, -1.0f, 1e-3f},
        {"right silent", {sine.left, silence}, 0.7071f, 0.0f, 1.0f, 0.0f, 0.0f, 1e-3f},
        {"independent noise", {noiseA, noiseB}, 0.2f, 0.2f, -1.0f, -1.0f, 0.0f, 0.02f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnginePtr engine = makeEngine();
        run(engine.get(), c.signal);
        const TarnMeters m = metersOf(engine.get());
        EXPECT_NEAR(m.rmsL, c.rmsL, c.tolerance);
        EXPECT_NEAR(m.rmsR, c.rmsR, c.tolerance);
        EXPECT_NEAR(m.corr, c.corr, c.tolerance);
        if (c.peakL >= 0.0f) {
            EXPECT_NEAR(m.peakL, c.peakL, 1e-3f);
            EXPECT_NEAR(m.peakR, c.peakR, 1e-3f);
        }
    }
}

TEST(OutputLevels, PeaksDecayWithAOneSecondTimeConstantAndRmsFollowsIn300Ms)
{
    EnginePtr engine = makeEngine();
    Stereo s{std::vector<float>(48000, 0.0f), std::vector<float>(48000, 0.0f)};
    s.left[0] = 0.8f;
    s.right[0] = -0.4f;
    run(engine.get(), s, 4800);
    const TarnMeters m = metersOf(engine.get());
    // The click's block holds it; the nine after it decay it by 0.9 s.
    EXPECT_NEAR(m.peakL, 0.8f * std::exp(-0.9f), 1e-4f);
    EXPECT_NEAR(m.peakR, 0.4f * std::exp(-0.9f), 1e-4f);

    // A steady level from silence: 4800-frame blocks move a third of the way
    // each (0.1 s of a 0.3 s constant).
    engine = makeEngine();
    const Stereo dc{std::vector<float>(4800, 0.5f), std::vector<float>(4800, 0.5f)};
    run(engine.get(), dc, 4800);
    EXPECT_NEAR(metersOf(engine.get()).rmsL, std::sqrt(0.25f / 3.0f), 1e-5f);
}

std::array<float, 28> asArray(const TarnMeters& m)
{
    std::array<float, 28> values;
    std::memcpy(values.data(), &m, sizeof m);
    return values;
}

// Every figure, loudness and reference included, starts again after a reset
// exactly as in a new engine; only the low-band figures of the last block
// with a reference stay until the next such block.
TEST(OutputLevels, AResetEngineMeasuresLikeANewOne)
{
    const Stereo program = tone(80.0, {{1.0, -6.0}, {2.0, -20.0}}, 48000.0);
    const Stereo reference{pinkNoise(program.frames(), 3, 0.3), pinkNoise(program.frames(), 4, 0.3)};
    for (bool prepare : {false, true}) {
        SCOPED_TRACE(prepare ? "prepare" : "reset");
        EnginePtr used = makeEngine(prepare ? 44100.0f : 48000.0f), fresh = makeEngine();
        run(used.get(), program, 512, [](std::size_t, const TarnMeters&) {}, &reference);
        const TarnMeters lowBands = metersOf(used.get());
        dsp_engine_request_loudness_reset(used.get()); // pending requests survive a reset...
        dsp_engine_request_loudness_reset(fresh.get()); // ...so both engines take one
        if (prepare)
            dsp_engine_prepare(used.get(), 48000.0f, 512);
        else
            dsp_engine_reset(used.get());

        auto afterReset = asArray(metersOf(used.get()));
        for (int f = 11; f <= 16; ++f)
            EXPECT_EQ(afterReset[f], asArray(lowBands)[f]) << "field " << f;

        run(used.get(), program, 333, [](std::size_t, const TarnMeters&) {}, &reference);
        run(fresh.get(), program, 333, [](std::size_t, const TarnMeters&) {}, &reference);
        EXPECT_EQ(asArray(metersOf(used.get())), asArray(metersOf(fresh.get())));
    }
}

} // namespace
