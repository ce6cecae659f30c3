// The test-signal generator: the eight simulated tracks and their references,
// their time base over long sessions, restarts on a mode change, and how the
// engine puts them in place of the host's input.
#include "chain_test_support.h"
#include "engine.h"
#include "sim.h"
#include "trainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

using namespace chain_test;
namespace sim = velorin::sim;
using velorin::GeneratorState;

struct Signal {
    std::vector<float> left, right, refLeft, refRight;
};

GeneratorState freshGenerator(float rate)
{
    GeneratorState g;
    g.reset(rate);
    return g;
}

// The generator on its own, in blocks, with the reference copied out of its
// buffers after each block.
Signal generate(GeneratorState& g, uint32_t mode, std::size_t frames, std::size_t block = 4093)
{
    Signal s{std::vector<float>(frames), std::vector<float>(frames), std::vector<float>(frames),
             std::vector<float>(frames)};
    for (std::size_t at = 0; at < frames; at += block) {
        const std::size_t n = std::min(block, frames - at);
        EXPECT_TRUE(g.fit(n));
        sim::generate(g, mode, s.left.data() + at, s.right.data() + at, n);
        std::copy_n(g.simRefLeft.begin(), n, s.refLeft.begin() + at);
        std::copy_n(g.simRefRight.begin(), n, s.refRight.begin() + at);
    }
    return s;
}

// One block through a real engine. The host passes noise and a noise side
// chain when hostSeed is non-zero, else silence and no side chain. At the
// chain's neutral settings the output is the generator's, bit for bit.
Signal processBlock(Engine* engine, std::size_t frames, uint32_t hostSeed)
{
    Signal s;
    s.left = hostSeed ? noise(frames, 0.9f, hostSeed) : std::vector<float>(frames, 0.0f);
    s.right = hostSeed ? noise(frames, 0.9f, hostSeed + 1) : std::vector<float>(frames, 0.0f);
    const std::vector<float> sideLeft = noise(frames, 0.9f, hostSeed + 2);
    const std::vector<float> sideRight = noise(frames, 0.9f, hostSeed + 3);
    dsp_engine_process(engine, s.left.data(), s.right.data(), hostSeed ? sideLeft.data() : nullptr,
                       hostSeed ? sideRight.data() : nullptr, frames);
    s.refLeft.assign(engine->generator.simRefLeft.begin(), engine->generator.simRefLeft.begin() + frames);
    s.refRight.assign(engine->generator.simRefRight.begin(), engine->generator.simRefRight.begin() + frames);
    return s;
}

double correlation(const std::vector<float>& a, const std::vector<float>& b)
{
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += static_cast<double>(a[i]) * b[i];
        aa += static_cast<double>(a[i]) * a[i];
        bb += static_cast<double>(b[i]) * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

bool silent(const std::vector<float>& x)
{
    return std::all_of(x.begin(), x.end(), [](float v) { return v == 0.0f; });
}

std::vector<float> negated(std::vector<float> x)
{
    for (float& v : x)
        v = -v;
    return x;
}

// Hann-windowed DFT of x at one frequency.
std::complex<double> spectrumAt(const std::vector<float>& x, double frequency, double rate)
{
    const double n = static_cast<double>(x.size());
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi * frequency / rate);
    std::complex<double> phasor = 1.0, sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n);
        sum += window * static_cast<double>(x[i]) * phasor;
        phasor *= step;
        if ((i & 1023) == 1023)
            phasor /= std::abs(phasor);
    }
    return sum;
}

// Gain in dB from `input` to `output` around one frequency: their cross
// spectrum over a few neighbouring bins against the input's power there.
double gainDb(const std::vector<float>& input, const std::vector<float>& output, double frequency, double rate)
{
    const double bin = rate / static_cast<double>(input.size());
    std::complex<double> cross = 0.0;
    double power = 0.0;
    for (int k = -8; k <= 8; ++k) {
        const std::complex<double> in = spectrumAt(input, frequency + k * bin, rate);
        cross += spectrumAt(output, frequency + k * bin, rate) * std::conj(in);
        power += std::norm(in);
    }
    return 20.0 * std::log10(std::abs(cross) / power);
}

// The sources the modes draw on, replayed on their own.
std::vector<float> pinkNoise(uint32_t seed, std::size_t frames)
{
    velorin::PinkNoise source(seed);
    std::vector<float> out(frames);
    for (float& x : out)
        x = source.next();
    return out;
}

TEST(TestSignal, NoiseSourcesMakeTheTrainersPinkNoise)
{
    // The trainer's noise is shown to be pink elsewhere; with its seed a
    // source must give the same samples.
    velorin::Trainer trainer;
    trainer.reset(true);
    trainer.beginBlock(true, 48000); // fully faded in at level 1: the raw noise
    std::vector<float> left(10000, 0.0f), right(10000, 0.0f);
    trainer.mix(left.data(), right.data(), left.size(), 0.0f);
    EXPECT_TRUE(sameBits(pinkNoise(velorin::Trainer::kNoiseSeed, left.size()), left));
}

TEST(TestSignal, KickAndBassAtKnownTimesAlsoHoursIn)
{
    // t = 1/240 s is a quarter period of 60 Hz: the sine's crest.
    const float kick = 0.5f * std::exp(-1.0f / 28.8f);  // 0.4829
    const float bass = 0.35f * std::exp(-1.0f / 84.0f); // 0.3459
    const struct { uint64_t offset; float kick; float bass; } points[] = {
        {0, 0, 0}, {200, kick, bass}, {24000, 0, 0}, {24200, kick, bass},
    };
    for (uint32_t mode : {1u, 2u}) {
        for (uint64_t start : {uint64_t{0}, uint64_t{3 * 3600 * 48000}}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", start " << start);
            EnginePtr engine = settledEngine(48000, {{ENGINE_PARAM_SIMULATE, static_cast<float>(mode)}});
            engine->generator.sampleCounter = start;
            const Signal s = processBlock(engine.get(), 24400, 7);
            const float sign = mode == 2 ? -1.0f : 1.0f;
            for (const auto& p : points) {
                SCOPED_TRACE(p.offset);
                EXPECT_NEAR(s.left[p.offset], sign * p.bass, 1e-5f);
                EXPECT_EQ(s.right[p.offset], s.left[p.offset]);
                EXPECT_NEAR(s.refLeft[p.offset], p.kick, 1e-5f);
                EXPECT_EQ(s.refRight[p.offset], s.refLeft[p.offset]);
            }
            // Every sample its own time: the rising quarter wave has no steps.
            for (uint64_t i = 1; i < 150; ++i)
                ASSERT_GT(sign * s.left[i], sign * s.left[i - 1]) << "at " << i;
        }
    }
}

TEST(TestSignal, TooHotOpensEveryHalfSecondWithExactly12FullScaleSamples)
{
    for (float rate : {48000.0f, 44100.0f}) {
        SCOPED_TRACE(rate);
        const uint64_t period = static_cast<uint64_t>(rate / 2);
        GeneratorState g = freshGenerator(rate);
        const std::size_t block = 4093; // never a divisor of the period
        std::vector<float> left(block), right(block);
        uint64_t clipped = 0, halfSeconds = 0;
        for (uint64_t n = 0; n < 61 * static_cast<uint64_t>(rate); n += block) {
            ASSERT_TRUE(g.fit(block));
            sim::generate(g, sim::kTooHot, left.data(), right.data(), block);
            for (std::size_t i = 0; i < block; ++i) {
                const uint64_t at = n + i;
                if (at % period == 0 && at > 0) {
                    ASSERT_EQ(clipped, 12u) << "half second ending at " << at;
                    clipped = 0;
                    ++halfSeconds;
                }
                const float x = left[i];
                ASSERT_EQ(right[i], x);
                if (x >= 1.0f)
                    ++clipped;
                if (at % period < 12) {
                    ASSERT_EQ(x, 1.0f) << "at " << at;
                } else {
                    // +, +, -, - at a quarter of the rate, 45 degrees in.
                    ASSERT_NEAR(x, at % 4 < 2 ? 0.81317f : -0.81317f, 2e-5f) << "at " << at;
                }
            }
        }
        EXPECT_GE(halfSeconds, 121u);
        EXPECT_TRUE(silent(g.simRefLeft) && silent(g.simRefRight));
    }
}

TEST(TestSignal, OutOfPhaseStereoCorrelatesMinusOneAndVanishesInMono)
{
    EnginePtr stereo = settledEngine(48000, {{ENGINE_PARAM_SIMULATE, 4}});
    const Signal s = processBlock(stereo.get(), 48000, 3);
    EXPECT_GT(rms(s.left.data(), s.left.size()), 0.05);
    EXPECT_TRUE(sameBits(s.right, negated(s.left)));
    EXPECT_DOUBLE_EQ(correlation(s.left, s.right), -1.0);
    EXPECT_TRUE(silent(s.refLeft) && silent(s.refRight));

    EnginePtr mono = settledEngine(48000, {{ENGINE_PARAM_SIMULATE, 4}, {ENGINE_PARAM_MONITOR, 1}});
    const Signal m = processBlock(mono.get(), 48000, 3);
    EXPECT_TRUE(silent(m.left) && silent(m.right));
}

TEST(TestSignal, ChannelsAndReferenceOfEveryMode)
{
    enum class Channels { Same, Inverted, Independent };
    // trackRef: correlation of the track's left channel with the reference;
    // NAN when the reference is silent.
    const struct { uint32_t mode; Channels channels; double trackRefLow, trackRefHigh; } cases[] = {
        {1, Channels::Same, 0.8, 1.0},      // bass in phase with the kick
        {2, Channels::Same, -1.0, -0.8},    // the same bass inverted
        {3, Channels::Same, -0.1, 0.1},     // independent noises in one band
        {4, Channels::Inverted, NAN, NAN},
        {5, Channels::Same, NAN, NAN},
        {6, Channels::Independent, -0.1, 0.1},
        {7, Channels::Same, -0.1, 0.1},
        {8, Channels::Same, NAN, NAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        GeneratorState g = freshGenerator(48000);
        const Signal s = generate(g, c.mode, 4 * 48000);
        EXPECT_GT(rms(s.left.data(), s.left.size()), 0.01);
        switch (c.channels) {
        case Channels::Same: EXPECT_TRUE(sameBits(s.left, s.right)); break;
        case Channels::Inverted: EXPECT_TRUE(sameBits(s.right, negated(s.left))); break;
        case Channels::Independent: EXPECT_NEAR(correlation(s.left, s.right), 0.0, 0.1); break;
        }
        EXPECT_TRUE(sameBits(s.refLeft, s.refRight)) << "the reference is mono";
        if (std::isnan(c.trackRefLow)) {
            EXPECT_TRUE(silent(s.refLeft));
        } else {
            EXPECT_GT(rms(s.refLeft.data(), s.refLeft.size()), 0.01);
            const double r = correlation(s.left, s.refLeft);
            EXPECT_GE(r, c.trackRefLow);
            EXPECT_LE(r, c.trackRefHigh);
        }
    }
}

TEST(TestSignal, FiltersSitWhereTheModesNameThem)
{
    const double rate = 48000;
    const std::size_t frames = 65536;
    const struct { uint32_t mode; Kind kind; double frequency, q, gainDb, scale; } cases[] = {
        {3, Kind::BandPass, 300, 1.2, 0, 3.0}, // two sections
        {6, Kind::LowPass, 900, 0.7, 0, 1.4},
        {7, Kind::Peaking, 3000, 1.0, 9, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        GeneratorState g = freshGenerator(static_cast<float>(rate));
        const Signal s = generate(g, c.mode, frames);
        const std::vector<float> sourceA = pinkNoise(0xA11CE, frames);
        const Reference filter = cookbook(c.kind, c.frequency, c.q, rate, c.gainDb);
        const int sections = c.mode == 3 ? 2 : 1;
        for (double f : {c.frequency / 2, c.frequency, c.frequency * 2}) {
            SCOPED_TRACE(f);
            const double expected = 20.0 * std::log10(c.scale) + sections * filter.magnitudeDb(f, rate);
            EXPECT_NEAR(gainDb(sourceA, s.left, f, rate), expected, 0.3);
        }
    }
}

TEST(TestSignal, FarBackReferenceBurstsForThe4FirstMillisecondsOfEvery250)
{
    GeneratorState g = freshGenerator(48000);
    g.sampleCounter = 3600 * 48000 - 24000; // the last half second of the first hour
    const Signal s = generate(g, sim::kFarBackAndDull, 48000);
    const std::vector<float> sourceC = pinkNoise(0xC0FFEE, s.refLeft.size());
    for (std::size_t i = 0; i < s.refLeft.size(); ++i) {
        const std::size_t intoQuarter = i % 12000;
        if (intoQuarter == 192)
            continue; // 4 ms exactly: either side is right
        ASSERT_EQ(s.refLeft[i], sourceC[i] * (intoQuarter < 192 ? 4.0f : 0.02f)) << "at " << i;
    }
}

TEST(TestSignal, AMinorArpeggioSoundsANotesAtTheirPitches)
{
    const double rate = 48000;
    GeneratorState g = freshGenerator(static_cast<float>(rate));
    const Signal s = generate(g, sim::kAMinorArpeggio, 4 * 48000);

    // Every semitone from G#2 to B3, strongest first.
    std::vector<std::pair<double, int>> levels;
    for (int note = 44; note <= 59; ++note) {
        const double f = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        levels.push_back({std::abs(spectrumAt(s.left, f, rate)), note});
    }
    std::sort(levels.rbegin(), levels.rend());
    std::array<int, 4> strongest = {levels[0].second, levels[1].second, levels[2].second, levels[3].second};
    std::sort(strongest.begin(), strongest.end());
    EXPECT_EQ(strongest, (std::array<int, 4>{45, 48, 52, 57})) << "A2, C3, E3, A3";
    EXPECT_LT(20.0 * std::log10(levels[4].first / levels[3].first), -20.0);
}

TEST(TestSignal, EveryModeStaysFiniteAndBoundedAtEveryRate)
{
    // Below 6 kHz the presence peak and below 1.8 kHz the low-pass would sit
    // past Nyquist if their corners were not limited.
    for (float rate : {1001.0f, 1500.0f, 4000.0f, 5000.0f, 5999.0f, 8000.0f, 44100.0f, 192000.0f}) {
        for (uint32_t mode = 1; mode <= 8; ++mode) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, mode " << mode);
            GeneratorState g = freshGenerator(rate);
            const Signal s = generate(g, mode, static_cast<std::size_t>(2 * rate));
            float peak = 0.0f;
            for (const std::vector<float>* channel : {&s.left, &s.right, &s.refLeft, &s.refRight})
                for (float x : *channel)
                    peak = std::isfinite(x) && std::isfinite(peak) ? std::max(peak, std::fabs(x)) : INFINITY;
            // The loudest is mode 6's reference: pink noise times 4 in its bursts.
            EXPECT_LE(peak, 6.0f);
        }
    }
}

TEST(TestSignal, HostInputAndSideChainHaveNoInfluence)
{
    // Level match on: a side chain that leaked into the reference would move
    // the gain and so the output.
    for (uint32_t mode = 1; mode <= 8; ++mode) {
        SCOPED_TRACE(mode);
        const std::vector<Setting> settings = {{ENGINE_PARAM_SIMULATE, static_cast<float>(mode)},
                                               {ENGINE_PARAM_LEVEL_MATCH, 1}};
        EnginePtr quiet = settledEngine(48000, settings);
        EnginePtr noisy = settledEngine(48000, settings);
        for (int block = 0; block < 8; ++block) {
            const Signal a = processBlock(quiet.get(), 2048, 0);
            const Signal b = processBlock(noisy.get(), 2048, 11 + block);
            ASSERT_TRUE(sameBits(a.left, b.left) && sameBits(a.right, b.right)) << "block " << block;
        }
        TarnMeters ma, mb;
        dsp_engine_get_meters(quiet.get(), &ma);
        dsp_engine_get_meters(noisy.get(), &mb);
        EXPECT_EQ(std::memcmp(&ma, &mb, sizeof ma), 0);
    }
}

TEST(TestSignal, MetersMeasureTheTestSignalAndItsReference)
{
    // Too hot, a minute in: 12 clipped frames per half second, no more.
    EnginePtr hot = settledEngine(48000, {{ENGINE_PARAM_SIMULATE, 5}});
    hot->generator.sampleCounter = 60 * 48000;
    for (int block = 0; block < 2; ++block)
        processBlock(hot.get(), 24000, 0);
    TarnMeters m;
    dsp_engine_get_meters(hot.get(), &m);
    EXPECT_EQ(m.clips, 24.0f);
    EXPECT_EQ(m.refActive, 1.0f) << "the silent simulated reference is still a reference";

    // Out of phase: the output correlation goes to -1.
    EnginePtr wide = settledEngine(48000, {{ENGINE_PARAM_SIMULATE, 4}});
    for (int block = 0; block < 4; ++block)
        processBlock(wide.get(), 12000, 0);
    dsp_engine_get_meters(wide.get(), &m);
    EXPECT_LT(m.corr, -0.99f);
}

TEST(TestSignal, EngineOutputAtNeutralSettingsIsTheGenerators)
{
    for (uint32_t mode = 1; mode <= 8; ++mode) {
        SCOPED_TRACE(mode);
        EnginePtr engine = settledEngine(44100, {{ENGINE_PARAM_SIMULATE, static_cast<float>(mode)}});
        GeneratorState g = freshGenerator(44100);
        for (std::size_t frames : {512u, 1000u, 8192u}) {
            const Signal out = processBlock(engine.get(), frames, 5);
            const Signal expected = generate(g, mode, frames, frames);
            EXPECT_TRUE(sameBits(out.left, expected.left) && sameBits(out.right, expected.right));
            EXPECT_TRUE(sameBits(out.refLeft, expected.refLeft) && sameBits(out.refRight, expected.refRight));
        }
    }
}

TEST(TestSignal, ANewModeRestartsFiltersAndTimeButContinuesTheNoise)
{
    const std::size_t first = 4096, middle = 3000;
    // Mode 7 draws on sources A and B, like mode 3; mode 1 on none.
    const struct { uint32_t middleMode; std::size_t noiseStepsInMiddle; } cases[] = {{7, middle}, {1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.middleMode);
        EnginePtr engine = settledEngine(48000);
        dsp_engine_set_param(engine.get(), ENGINE_PARAM_SIMULATE, 3);
        const Signal before = processBlock(engine.get(), first, 1);
        dsp_engine_set_param(engine.get(), ENGINE_PARAM_SIMULATE, static_cast<float>(c.middleMode));
        processBlock(engine.get(), middle, 2);
        dsp_engine_set_param(engine.get(), ENGINE_PARAM_SIMULATE, 3);
        const Signal after = processBlock(engine.get(), first, 3);

        // Mode 3 from zero filter states on noise that has run on.
        GeneratorState g = freshGenerator(48000);
        for (std::size_t i = 0; i < first + c.noiseStepsInMiddle; ++i) {
            g.noiseA.next();
            g.noiseB.next();
        }
        const Signal expected = generate(g, 3, first, first);
        EXPECT_TRUE(sameBits(after.left, expected.left));
        EXPECT_TRUE(sameBits(after.refLeft, expected.refLeft));
        EXPECT_FALSE(sameBits(after.left, before.left)) << "the noise must not repeat";
    }

    // A signal that is a function of time starts again from t = 0.
    EnginePtr engine = settledEngine(48000);
    dsp_engine_set_param(engine.get(), ENGINE_PARAM_SIMULATE, 1);
    const Signal before = processBlock(engine.get(), 5000, 1);
    dsp_engine_set_param(engine.get(), ENGINE_PARAM_SIMULATE, 5);
    processBlock(engine.get(), 777, 1);
    dsp_engine_set_param(engine.get(), ENGINE_PARAM_SIMULATE, 1);
    const Signal after = processBlock(engine.get(), 5000, 1);
    EXPECT_TRUE(sameBits(after.left, before.left) && sameBits(after.refLeft, before.refLeft));
}

TEST(TestSignal, PrepareSizesTheBuffersSoOrdinaryBlocksNeverAllocate)
{
    const struct { int32_t maxBlock; std::size_t expected; } cases[] = {
        {512, 8192}, {0, 8192}, {-5, 8192}, {8192, 8192}, {16384, 16384},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxBlock);
        EnginePtr engine = settledEngine(48000, {{ENGINE_PARAM_SIMULATE, 6}});
        dsp_engine_prepare(engine.get(), 48000, c.maxBlock);
        velorin::GeneratorState& g = engine->generator;
        ASSERT_EQ(g.simRefLeft.size(), c.expected);
        ASSERT_EQ(g.simRefRight.size(), c.expected);

        const float* left = g.simRefLeft.data();
        const float* right = g.simRefRight.data();
        processBlock(engine.get(), c.expected, 1);
        EXPECT_EQ(g.simRefLeft.data(), left);
        EXPECT_EQ(g.simRefRight.data(), right);
    }

    // A longer block than prepared still plays: the buffers grow to it.
    EnginePtr engine = settledEngine(48000, {{ENGINE_PARAM_SIMULATE, 1}});
    dsp_engine_prepare(engine.get(), 48000, 512);
    const Signal out = processBlock(engine.get(), 20000, 1);
    EXPECT_EQ(engine->generator.simRefLeft.size(), 20000u);
    EXPECT_EQ(engine->generator.simRefRight.size(), 20000u);
    GeneratorState g = freshGenerator(48000);
    const Signal expected = generate(g, 1, 20000, 20000);
    EXPECT_TRUE(sameBits(out.left, expected.left) && sameBits(out.refLeft, expected.refLeft));

    // A later, smaller preparation keeps what was grown.
    dsp_engine_prepare(engine.get(), 48000, 512);
    EXPECT_EQ(engine->generator.simRefLeft.size(), 20000u);
}

} // namespace
