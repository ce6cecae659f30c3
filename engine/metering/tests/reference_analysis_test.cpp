// The reference figures: level, peak and correlation of the reference, and
// how output and reference would sum in the low end.
#include "engine.h"
#include "meter_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace {

using namespace meter_test;

// Three seconds at 48 kHz, the length every sineAt signal has.
constexpr double kRate = 48000.0;
constexpr std::size_t kFrames = 3 * 48000; // the 600 ms low-end smoothing has settled

// The same on both channels.
Stereo sineAt(double hz, double amplitude, double phase = 0.0)
{
    return tone(hz, {{3.0, toDb(amplitude)}}, kRate, phase);
}

// Takes a by value and adds b scaled by gainB into the copy; b must be at least as long as a.
Stereo plus(Stereo a, const Stereo& b, float gainB = 1.0f)
{
    for (std::size_t i = 0; i < a.frames(); ++i) {
        a.left[i] += gainB * b.left[i];
        a.right[i] += gainB * b.right[i];
    }
    return a;
}

Stereo scaled(Stereo s, float gain)
{
    for (std::size_t i = 0; i < s.frames(); ++i) {
        s.left[i] *= gain;
        s.right[i] *= gain;
    }
    return s;
}

// Uses a new engine on each call, so no state carries over between cases; it runs 512-frame blocks
// with the reference.
TarnMeters measureAgainst(const Stereo& output, const Stereo& reference)
{
    EnginePtr engine = makeEngine();
    run(engine.get(), output, 512, [](std::size_t, const TarnMeters&) {}, &reference);
    return metersOf(engine.get());
}

TEST(ReferenceFigures, HowTheLowEndsWouldSum)
{
    // Low end in every band, and some highs that the low-end figures ignore.
    const Stereo lows = plus(plus(sineAt(40, 0.2), sineAt(70, 0.2)), sineAt(120, 0.2));
    const Stereo output = plus(lows, Stereo{whiteNoise(kFrames, 5, 0.05), whiteNoise(kFrames, 6, 0.05)});
    // With half the amplitude, the powers are M, 0.25M and product 0.5M. (1 + 0.25 + 1) / 1.25 =
    // 1.8, which is 2.55 dB; identical sides give 10 log10 2 and inverted ones hit the -60 clamp.
    const double halfSum = 10.0 * std::log10(1.5 * 1.5 / 1.25); // with half the amplitude: 2.55 dB
    const struct {
        const char* name;
        Stereo reference;
        float corr, lowCorr, lowSum, bandSum;
        float tolerance;
    } cases[] = {
        {"identical", output, 1.0f, 1.0f, 3.0103f, 3.0103f, 1e-3f},
        {"inverted", scaled(output, -1.0f), -1.0f, -1.0f, -60.0f, -60.0f, 1e-3f},
        {"half as loud", scaled(output, 0.5f), 1.0f, 1.0f, float(halfSum), float(halfSum), 1e-3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TarnMeters m = measureAgainst(output, c.reference);
        EXPECT_EQ(m.refActive, 1.0f);
        EXPECT_NEAR(m.refCorr, c.corr, c.tolerance);
        EXPECT_NEAR(m.refLowCorr, c.lowCorr, c.tolerance);
        EXPECT_NEAR(m.refLowSum, c.lowSum, c.tolerance);
        for (int band = 0; band < 3; ++band)
            EXPECT_NEAR(m.refLowBandSum[band], c.bandSum, c.tolerance) << "band " << band;
    }
}

TEST(ReferenceFigures, ALowEndInQuadratureSumsAsPowers)
{
    // 70 Hz against its cosine: uncorrelated, so the sum is the power sum.
    const TarnMeters m = measureAgainst(sineAt(70, 0.5), sineAt(70, 0.5, std::numbers::pi / 2));
    // A sine against its cosine has a product that averages to zero over whole cycles, so the
    // correlation is 0 and 2P adds nothing to the sum.
    EXPECT_NEAR(m.refLowCorr, 0.0f, 0.01f);
    EXPECT_NEAR(m.refLowSum, 0.0f, 0.05f);
    EXPECT_NEAR(m.refLowBandSum[1], 0.0f, 0.05f);
}

TEST(ReferenceFigures, LevelsOfReferenceAndBands)
{
    // Output: 70 Hz at 0.5. Reference: 1 kHz at 0.5 on the left only.
    Stereo reference = sineAt(1000, 0.5);
    std::fill(reference.right.begin(), reference.right.end(), 0.0f);
    EnginePtr engine = makeEngine();
    run(engine.get(), sineAt(70, 0.5), 512, [](std::size_t, const TarnMeters&) {}, &reference);
    const TarnMeters m = metersOf(engine.get());

    // Amplitude 0.5 on the left only gives a mono sum of amplitude 0.25, whose RMS is 0.25 / sqrt
    // 2.
    EXPECT_NEAR(m.refRms, 0.25f / std::sqrt(2.0f), 1e-3f) << "RMS of the mono sum";
    // Exact equality holds because rms() takes the square root of the power handed in, without
    // smoothing it.
    EXPECT_EQ(m.refRms, std::sqrt(engine->chain.levelMatch.referencePower)) << "the level match's power";
    // The peak is taken from either channel's absolute value, not from the mono sum.
    EXPECT_NEAR(m.refPeak, 0.5f, 1e-3f) << "peak of either channel";
    EXPECT_NEAR(m.refCorr, 0.0f, 0.01f);
    // A 0.5 sine has mean square 0.125, and the 70 Hz band passes it whole at its centre.
    EXPECT_NEAR(m.refLowBandLevel[1], 10.0f * std::log10(0.125f), 0.05f) << "the whole sine at its band's centre";
    EXPECT_LT(m.refLowBandLevel[0], m.refLowBandLevel[1] - 6.0f);
    EXPECT_LT(m.refLowBandLevel[2], m.refLowBandLevel[1] - 6.0f);
}

// Copies the meter block as 28 floats so that figures can be compared by index.
std::array<float, 28> asArray(const TarnMeters& m)
{
    std::array<float, 28> values;
    std::memcpy(values.data(), &m, sizeof m);
    return values;
}

TEST(ReferenceFigures, BlocksWithoutAReferenceKeepTheLastFigures)
{
    const Stereo output = plus(sineAt(70, 0.3), sineAt(300, 0.2));
    const Stereo reference = plus(sineAt(70, 0.2, 1.0), sineAt(2000, 0.1));
    EnginePtr engine = makeEngine();
    run(engine.get(), output, 512, [](std::size_t, const TarnMeters&) {}, &reference);
    const auto with = asArray(metersOf(engine.get()));

    // Scaling the output keeps these blocks from producing the same output figures as before.
    run(engine.get(), scaled(output, 0.1f), 512); // no reference
    const auto without = asArray(metersOf(engine.get()));
    // Index 8 is refActive, which drops to 0 in a block without a reference.
    EXPECT_EQ(without[8], 0.0f) << "refActive";
    for (int field : {5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16})
        EXPECT_EQ(without[field], with[field]) << "field " << field;
    EXPECT_NE(without[0], with[0]) << "the output's own levels go on";
}

TEST(ReferenceFigures, NonFiniteReferenceSamplesCountAsSilence)
{
    const Stereo output = sineAt(70, 0.3);
    Stereo poisoned = sineAt(90, 0.3), cleaned = poisoned;
    for (std::size_t i = 100; i < kFrames; i += 997) {
        poisoned.left[i] = std::numeric_limits<float>::quiet_NaN();
        poisoned.right[i + 1] = std::numeric_limits<float>::infinity();
        cleaned.left[i] = 0.0f;
        cleaned.right[i + 1] = 0.0f;
    }
    // Bit-identical results show that NaN and infinity in the reference are read as 0 and reach no
    // accumulator or filter state.
    EXPECT_EQ(asArray(measureAgainst(output, poisoned)), asArray(measureAgainst(output, cleaned)));
}

} // namespace
