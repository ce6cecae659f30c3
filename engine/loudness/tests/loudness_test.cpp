// Loudness: the 100 ms grid, the windows as they fill, the gates, the reset
// rules, and the K-weighting at every rate the engine accepts.
#include "engine.h"
#include "k_weighting.h"
#include "loudness.h"
#include "meter_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace {

using namespace meter_test;

double lufs(double power)
{
    return 10.0 * std::log10(power) - 0.691;
}

TEST(Loudness, BlocksAreATenthOfASecond)
{
    const struct { float rate; uint64_t length; } cases[] = {
        {48000, 4800}, {44100, 4410}, {1001, 100}, {96000, 9600}, {22050, 2205}, {1005, 101} /* 100.5 up */,
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(makeEngine(c.rate)->metering.loudness.blockLength(), c.length);
    }
}

TEST(Loudness, ASineReadsItsPowerPlusTheWeightingAt997Hz)
{
    // The K-weighting adds 0.691 dB at 997 Hz, which the offset takes away.
    const Stereo both = tone(997.0, {{0.5, 0.0}}, 48000.0);
    const Stereo leftOnly{both.left, std::vector<float>(both.frames(), 0.0f)};
    EnginePtr engine = makeEngine();
    run(engine.get(), both);
    EXPECT_NEAR(metersOf(engine.get()).lufsM, 0.0f, 0.01f);
    engine = makeEngine();
    run(engine.get(), leftOnly);
    EXPECT_NEAR(metersOf(engine.get()).lufsM, -3.01f, 0.01f);
}

// Block powers fed straight in: what each figure averages while the 400 ms
// and 3 s windows fill, and when the gated figures start.
TEST(Loudness, WindowsFillBlockByBlock)
{
    velorin::LoudnessMeter meter;
    meter.design(48000.0f);
    std::vector<double> powers;
    for (int b = 0; b < 31; ++b)
        powers.push_back(1e-3 * (1 + b % 7)); // not constant, so the range is not 0

    for (int b = 0; b < 31; ++b) {
        SCOPED_TRACE(b);
        meter.addBlock(powers[b]);
        const int count = b + 1;
        auto meanOfNewest = [&](int n) {
            n = std::min(n, count);
            double sum = 0.0;
            for (int i = count - n; i < count; ++i)
                sum += powers[i];
            return sum / n;
        };
        EXPECT_NEAR(meter.momentary, lufs(meanOfNewest(4)), 1e-4);
        EXPECT_NEAR(meter.shortTerm, lufs(meanOfNewest(30)), 1e-4);
        if (count < 4) {
            EXPECT_EQ(meter.integrated, -100.0f);
        } else {
            EXPECT_GT(meter.integrated, -100.0f);
        }
        if (count < 30) {
            EXPECT_EQ(meter.range, 0.0f);
        }
    }
    EXPECT_GT(meter.range, 0.0f) << "the 30th block starts the range";
}

TEST(Loudness, TheAbsoluteGateIsStrict)
{
    const struct { double lufs; float integrated; } cases[] = {
        {-70.0, -100.0f},     // exactly at the gate: not counted
        {-69.95, -69.95f},
        {-80.0, -100.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lufs);
        const double power = std::pow(10.0, (c.lufs + 0.691) / 10.0);
        ASSERT_EQ(static_cast<float>(lufs(power)), static_cast<float>(c.lufs));
        velorin::LoudnessMeter meter;
        meter.design(48000.0f);
        for (int b = 0; b < 40; ++b)
            meter.addBlock(power);
        EXPECT_NEAR(meter.integrated, c.integrated, 1e-3f);
        EXPECT_EQ(meter.range, 0.0f); // constant, or not counted at all
    }
}

// The momentary and short-term windows run on; everything since the last
// reset starts again at once, in the meter block too.
TEST(Loudness, LoudnessResetRestartsOnlyTheLongTermFigures)
{
    constexpr std::size_t kSplit = 6 * 48000; // a whole number of 100 ms blocks
    const Stereo program = tone(1000.0, {{3.0, -10.0}, {3.0, -20.0}, {6.0, -30.0}}, 48000.0);
    const Stereo before{{program.left.begin(), program.left.begin() + kSplit},
                        {program.right.begin(), program.right.begin() + kSplit}};
    const Stereo firstFrame{{program.left[kSplit]}, {program.right[kSplit]}};
    const Stereo rest{{program.left.begin() + kSplit + 1, program.left.end()},
                      {program.right.begin() + kSplit + 1, program.right.end()}};
    EnginePtr kept = makeEngine(), restarted = makeEngine();
    run(kept.get(), before, 480);
    run(restarted.get(), before, 480);
    const TarnMeters previous = metersOf(restarted.get());
    ASSERT_GT(previous.lufsI, -15.0f);
    ASSERT_GT(previous.lra, 5.0f);

    dsp_engine_request_loudness_reset(restarted.get());
    run(restarted.get(), firstFrame, 1); // completes no 100 ms block
    run(kept.get(), firstFrame, 1);
    const TarnMeters at = metersOf(restarted.get());
    EXPECT_EQ(at.lufsI, -100.0f);
    EXPECT_EQ(at.lra, 0.0f);
    EXPECT_EQ(at.maxM, -100.0f);
    EXPECT_EQ(at.maxS, -100.0f);
    EXPECT_EQ(at.clips, 0.0f);
    EXPECT_EQ(at.lufsM, previous.lufsM);
    EXPECT_EQ(at.lufsS, previous.lufsS);

    std::vector<TarnMeters> keptMeters;
    run(kept.get(), rest, 480, [&](std::size_t, const TarnMeters& m) { keptMeters.push_back(m); });
    std::size_t block = 0;
    run(restarted.get(), rest, 480, [&](std::size_t, const TarnMeters& m) {
        EXPECT_EQ(m.lufsM, keptMeters[block].lufsM);
        EXPECT_EQ(m.lufsS, keptMeters[block].lufsS);
        ++block;
    });
    const TarnMeters after = metersOf(restarted.get());
    // The loudest window since the reset: three blocks at -20, one at -30.
    EXPECT_NEAR(after.maxM, -20.0 + 10.0 * std::log10(0.775), 0.05);
    EXPECT_NEAR(keptMeters.back().maxM, -10.0f, 0.1f);
    EXPECT_GT(after.lufsI, -31.0f);
    EXPECT_LT(after.lufsI, -28.0f) << "mostly the quiet part after the reset";
    EXPECT_GT(keptMeters.back().lufsI, -16.0f);
}

// Pole radius of a second-order section with these feedback coefficients.
double poleRadius(double a1, double a2)
{
    const std::complex<double> root = std::sqrt(std::complex<double>(a1 * a1 - 4.0 * a2));
    return std::max(std::abs((-a1 + root) / 2.0), std::abs((-a1 - root) / 2.0));
}

TEST(KWeighting, StaysStableAtTheLowestRates)
{
    for (double rate : {1001.0, 1500.0, 2000.0, 2500.0, 3000.0, 3364.0, 3400.0, 3432.0}) {
        SCOPED_TRACE(rate);
        velorin::KWeighting k;
        k.design(rate);
        EXPECT_LT(poleRadius(k.shelf.a1, k.shelf.a2), 1.0);
        EXPECT_LT(poleRadius(k.highPass.a1, k.highPass.a2), 1.0);

        // Through the engine: noise gives a finite loudness that goes into
        // the statistics.
        const float r = static_cast<float>(rate);
        EnginePtr engine = makeEngine(r);
        const auto frames = static_cast<std::size_t>(10 * rate);
        run(engine.get(), Stereo{pinkNoise(frames, 7, 0.1), pinkNoise(frames, 8, 0.1)}, 64);
        const TarnMeters m = metersOf(engine.get());
        for (float v : {m.lufsM, m.lufsS, m.lufsI, m.lra, m.maxM, m.maxS})
            EXPECT_TRUE(std::isfinite(v));
        EXPECT_GT(m.lufsI, -40.0f);
        EXPECT_LT(m.lufsI, 0.0f);
    }
}

TEST(KWeighting, IsTheStandardDesignFromAbout3433HzUp)
{
    for (double rate : {3433.0, 8000.0, 44100.0, 48000.0, 192000.0}) {
        SCOPED_TRACE(rate);
        velorin::KWeighting k;
        k.design(rate);
        const double kk = std::tan(5284.0787256905105 / rate);
        const double a0 = 1.0 + kk / 0.7071752369554196 + kk * kk;
        EXPECT_EQ(k.shelf.a1, 2.0 * (kk * kk - 1.0) / a0);
        EXPECT_EQ(k.shelf.b0, (1.5848647011308556 + 1.2587209302325617 * kk / 0.7071752369554196 + kk * kk) / a0);
    }
    // The published 48 kHz coefficients of the standard.
    velorin::KWeighting k;
    k.design(48000.0);
    EXPECT_NEAR(k.shelf.b0, 1.53512485958697, 1e-7);
    EXPECT_NEAR(k.shelf.b1, -2.69169618940638, 1e-7);
    EXPECT_NEAR(k.shelf.b2, 1.19839281085285, 1e-7);
    EXPECT_NEAR(k.shelf.a1, -1.69065929318241, 1e-7);
    EXPECT_NEAR(k.shelf.a2, 0.73248077421585, 1e-7);
    EXPECT_NEAR(k.highPass.a1, -1.99004745483398, 1e-7);
    EXPECT_NEAR(k.highPass.a2, 0.99007225036621, 1e-7);
}

} // namespace
