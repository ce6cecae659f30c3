// The ear trainer: its crossfade, the level its noise follows, and that the
// noise is pink.
#include "chain_test_support.h"
#include "engine.h"
#include "trainer.h"

#include <gtest/gtest.h>

namespace {

using namespace chain_test;

TEST(Trainer, FadesInAndOutOver10Milliseconds)
{
    EnginePtr engine = settledEngine(44100);
    velorin::Trainer& trainer = engine->chain.trainer;
    std::vector<float> left(441, 0.0f), right(441, 0.0f);
    const auto run = [&](std::size_t frames) {
        dsp_engine_process(engine.get(), left.data(), right.data(), nullptr, nullptr, frames);
    };

    dsp_engine_set_param(engine.get(), ENGINE_PARAM_TRAINER, 1);
    run(440);
    EXPECT_LT(trainer.crossfade, 1.0f);
    run(1);
    EXPECT_EQ(trainer.crossfade, 1.0f) << "full after 441 samples";
    run(441);
    EXPECT_EQ(trainer.crossfade, 1.0f);

    dsp_engine_set_param(engine.get(), ENGINE_PARAM_TRAINER, 0);
    run(440);
    EXPECT_GT(trainer.crossfade, 0.0f);
    run(1);
    EXPECT_EQ(trainer.crossfade, 0.0f) << "gone after 441 samples";

    // Once faded out, the trainer no longer touches the signal.
    std::vector<float> input = noise(441, 0.3f, 9);
    left = right = input;
    run(441);
    EXPECT_EQ(left, input);
}

TEST(Trainer, NoiseLevelFollowsTheProgrammeWithinItsFloorAndCap)
{
    // Output RMS of the noise once settled, with the trainer fully on.
    const struct { float inputRms; double expectedRms; } cases[] = {
        {0.1f, 0.1},
        {0.0f, 0.0158},   // floor: a power of 0.00025
        {1e-4f, 0.0158},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inputRms);
        EnginePtr engine = settledEngine(48000, {{ENGINE_PARAM_TRAINER, 1}});
        // A square wave has its amplitude as RMS.
        std::vector<float> left(4800), right(4800);
        for (int block = 0; block < 100; ++block) {
            for (std::size_t i = 0; i < left.size(); ++i)
                left[i] = right[i] = (i & 1) ? c.inputRms : -c.inputRms;
            dsp_engine_process(engine.get(), left.data(), right.data(), nullptr, nullptr, left.size());
        }
        EXPECT_NEAR(rms(left.data(), left.size()), c.expectedRms, 0.1 * c.expectedRms);
        EXPECT_EQ(left, right) << "the same noise on both channels";
    }

    // A loud programme: the noise gain stops at 8.
    EnginePtr loud = settledEngine(48000, {{ENGINE_PARAM_TRAINER, 1}});
    std::vector<float> left(4800, 4.0f), right(4800, 4.0f);
    for (int block = 0; block < 100; ++block) {
        std::fill(left.begin(), left.end(), 4.0f);
        std::fill(right.begin(), right.end(), 4.0f);
        dsp_engine_process(loud.get(), left.data(), right.data(), nullptr, nullptr, left.size());
    }
    EXPECT_LE(loud->chain.trainer.level, 8.0f);
    EXPECT_GT(loud->chain.trainer.level, 7.99f);
    EXPECT_LT(rms(left.data(), left.size()), 3.0) << "well below the programme's 4";
}

TEST(Trainer, NoiseIsPinkFrom100HzTo10kHz)
{
    // Pink noise falls 3 dB per octave: every octave holds the same power.
    // Measured through octave-wide band-passes in double and held against
    // what the same band-passes take from an exact 1/f density.
    constexpr double kRate = 44100;
    constexpr std::size_t kFrames = 441000;
    velorin::Trainer trainer;
    trainer.reset(true);
    trainer.beginBlock(true, static_cast<float>(kRate));
    std::vector<float> left(kFrames, 0.0f), right(kFrames, 0.0f);
    trainer.mix(left.data(), right.data(), kFrames, 0.0f);

    const auto measuredDb = [&](const Reference& bp) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0, sum = 0;
        for (std::size_t n = 0; n < kFrames; ++n) {
            const double x = left[n];
            const double y = (bp.b0 * x + bp.b1 * x1 + bp.b2 * x2 - bp.a1 * y1 - bp.a2 * y2) / bp.a0;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            sum += y * y;
        }
        return 10 * std::log10(sum);
    };
    const auto pinkDb = [&](const Reference& bp) { // integral of |H|^2 / f over log f
        double sum = 0;
        for (double f = 1; f < kRate / 2; f *= 1.001)
            sum += std::norm(bp.response(f, kRate)) * std::log(1.001);
        return 10 * std::log10(sum);
    };
    const auto octave = [&](double centre) { return cookbook(Kind::BandPass, centre, 1.41, kRate); };
    const double measured1k = measuredDb(octave(1000)), pink1k = pinkDb(octave(1000));
    for (double centre : {125.0, 250.0, 500.0, 2000.0, 4000.0, 8000.0}) {
        SCOPED_TRACE(testing::Message() << centre << " Hz");
        EXPECT_NEAR(measuredDb(octave(centre)) - measured1k, pinkDb(octave(centre)) - pink1k, 0.5);
    }
}

} // namespace
