// The three-band crossover: flat sums, its corners, solos and gains, when it
// is skipped, and the spacing of the corners.
#include "chain_test_support.h"
#include "crossover.h"
#include "engine.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace chain_test;

// Every test here runs at this rate, and the ideal responses are computed at it, so the default
// corners of 300 and 4160 Hz sit at the same place in both.
constexpr float kRate = 48000.0f;

struct Solos {
    bool low, mid, high;
};

// Each solo flag becomes 1 or 0. The slope flag becomes 1 for 48 dB/oct and 0 for 24 dB/oct. The
// gains default to 1, so with no solo the engine is left at unity.
EnginePtr crossoverEngine(bool slope48, Solos solos, float gainLow = 1, float gainMid = 1, float gainHigh = 1)
{
    return settledEngine(kRate, {{ENGINE_PARAM_XOVER_SLOPE48, slope48 ? 1.0f : 0.0f},
                                 {ENGINE_PARAM_XOVER_SOLO_LOW, solos.low ? 1.0f : 0.0f},
                                 {ENGINE_PARAM_XOVER_SOLO_MID, solos.mid ? 1.0f : 0.0f},
                                 {ENGINE_PARAM_XOVER_SOLO_HIGH, solos.high ? 1.0f : 0.0f},
                                 {ENGINE_PARAM_XOVER_GAIN_LOW, gainLow},
                                 {ENGINE_PARAM_XOVER_GAIN_MID, gainMid},
                                 {ENGINE_PARAM_XOVER_GAIN_HIGH, gainHigh}});
}

// With every band included and all gains at unity, low + mid + high must come back to 0 dB within
// 0.01 dB at both slopes. This only holds because the low band also carries the high corner's
// all-pass, which keeps the three bands in phase.
TEST(Crossover, ThreeBandsSumFlat)
{
    // All three solos make the crossover run with every band included.
    for (bool slope48 : {false, true}) {
        SCOPED_TRACE(slope48 ? "48 dB/oct" : "24 dB/oct");
        EnginePtr engine = crossoverEngine(slope48, {true, true, true});
        const StereoResponse h = impulseResponse(engine.get());
        for (double f : audioBandGrid(12)) {
            SCOPED_TRACE(testing::Message() << f << " Hz");
            EXPECT_NEAR(magnitudeDb(h.left, f, kRate), 0.0, 0.01);
            EXPECT_NEAR(magnitudeDb(h.right, f, kRate), 0.0, 0.01);
        }
    }
}

// -6.02 dB is 20·log10(0.5): at its corner each band passes half the amplitude, and the mid band
// has two corners to check.
TEST(Crossover, EachBandIsAbout6dBDownAtItsCorners)
{
    // Default corners: 300 and 4160 Hz.
    const struct { Solos solo; double frequency; } cases[] = {
        {{true, false, false}, 300},
        {{false, true, false}, 300},
        {{false, true, false}, 4160},
        {{false, false, true}, 4160},
    };
    for (bool slope48 : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (slope48 ? "48" : "24") << " dB/oct, solo " << c.solo.low << c.solo.mid
                                            << c.solo.high << " at " << c.frequency << " Hz");
            EnginePtr engine = crossoverEngine(slope48, c.solo);
            EXPECT_NEAR(magnitudeDb(impulseResponse(engine.get()).left, c.frequency, kRate), -6.02, 0.1);
        }
    }
}

// The three bands as ideal Linkwitz-Riley responses in double: low-pass^M at
// the low corner then the high corner's all-pass (its low-pass^M plus
// high-pass^M), mid = high-pass^M low then low-pass^M high, high = high-pass^M
// at both.
std::complex<double> idealCrossover(double f, bool slope48, Solos solo, const double (&gains)[3])
{
    // The 48 dB/oct list repeats one pair of Q values and the 24 dB/oct list repeats one Q. Each
    // corner's filter is therefore one set of sections applied twice, which squares its magnitude.
    const std::vector<double> qs = slope48 ? std::vector<double>{0.5411961, 1.3065630, 0.5411961, 1.3065630}
                                           : std::vector<double>{kButterworthQ, kButterworthQ};
    // The sections' complex responses at f are multiplied together, so magnitudes multiply and
    // phases add, just as running the sections in series would.
    const auto cascade = [&](Kind kind, double corner) {
        std::complex<double> h = 1.0;
        for (double q : qs)
            h *= cookbook(kind, corner, q, kRate).response(f, kRate);
        return h;
    };
    // LP(4160) + HP(4160) has unit magnitude. Multiplying the low band by it only shifts the
    // phase, so the low band lines up with mid and high at the high corner.
    const std::complex<double> low = cascade(Kind::LowPass, 300) * (cascade(Kind::LowPass, 4160) + cascade(Kind::HighPass, 4160));
    const std::complex<double> mid = cascade(Kind::HighPass, 300) * cascade(Kind::LowPass, 4160);
    const std::complex<double> high = cascade(Kind::HighPass, 300) * cascade(Kind::HighPass, 4160);
    // With no solo, every band plays, so the ideal must include all three bands in that case.
    const bool anySolo = solo.low || solo.mid || solo.high;
    std::complex<double> sum = 0.0;
    if (solo.low || !anySolo) sum += gains[0] * low;
    if (solo.mid || !anySolo) sum += gains[1] * mid;
    if (solo.high || !anySolo) sum += gains[2] * high;
    return sum;
}

TEST(Crossover, SolosPickBandsAndGainsScaleThem)
{
    // The three gains are all different, so a band that is wrongly included or dropped changes the
    // level and fails the check.
    const double gains[] = {0.5, 1.0, 2.0};
    // These are all eight on/off combinations of the three solos.
    const Solos cases[] = {
        {false, false, false}, {true, false, false}, {false, true, false}, {false, false, true},
        {true, true, false},   {false, true, true},  {true, false, true},  {true, true, true},
    };
    for (bool slope48 : {false, true}) {
        for (const Solos& solo : cases) {
            SCOPED_TRACE(testing::Message() << (slope48 ? "48" : "24") << " dB/oct, solo " << solo.low << solo.mid
                                            << solo.high);
            EnginePtr engine = crossoverEngine(slope48, solo, 0.5f, 1.0f, 2.0f);
            const StereoResponse h = impulseResponse(engine.get());
            // Deep inside each band, at both corners and between the bands.
            for (double f : {40.0, 300.0, 1100.0, 4160.0, 16000.0}) {
                SCOPED_TRACE(testing::Message() << f << " Hz");
                // Magnitudes are compared linearly rather than in dB, so a nearly blocked band is
                // not held to an absurdly tight dB tolerance.
                const double expected = std::abs(idealCrossover(f, slope48, solo, gains));
                // Linear: 0.006 is 0.05 dB at full level and still tight for a blocked band.
                EXPECT_NEAR(std::abs(response(h.left, f, kRate)), expected, 0.006);
                EXPECT_NEAR(std::abs(response(h.right, f, kRate)), expected, 0.006);
            }
            // The bands that play are really there, the others really gone
            // (at 48 dB/oct a neighbour leaks less than -38 dB into the probes).
            if (slope48) {
                // This check runs only at 48 dB/oct, because only there is leakage from a
                // neighbour far enough below the -20 dB threshold.
                const bool anySolo = solo.low || solo.mid || solo.high;
                EXPECT_EQ(magnitudeDb(h.left, 40, kRate) > -20, solo.low || !anySolo);
                EXPECT_EQ(magnitudeDb(h.left, 1100, kRate) > -20, solo.mid || !anySolo);
                EXPECT_EQ(magnitudeDb(h.left, 16000, kRate) > -20, solo.high || !anySolo);
            }
        }
    }
}

// The outputs must match bit for bit, so all solos on has to give exactly the same arithmetic as
// no solo. At 48 kHz, 0.01 rad/sample is about 76 Hz and 0.9 rad/sample about 6875 Hz, so the
// input drives both the low and the high band.
TEST(Crossover, AllThreeSolosEqualNoSolo)
{
    std::vector<float> input(8192);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin(0.01f * static_cast<float>(i)) + 0.3f * std::sin(0.9f * static_cast<float>(i));
    std::vector<float> outputs[2][2];
    for (int allSolo = 0; allSolo < 2; ++allSolo) {
        EnginePtr engine = crossoverEngine(true, {allSolo == 1, allSolo == 1, allSolo == 1}, 0.5f, 1.0f, 2.0f);
        outputs[allSolo][0] = outputs[allSolo][1] = input;
        processInBlocks(engine.get(), outputs[allSolo][0], outputs[allSolo][1], 1000);
    }
    EXPECT_EQ(outputs[1][0], outputs[0][0]);
    EXPECT_EQ(outputs[1][1], outputs[0][1]);
}

// The cases bracket the unity threshold. A deviation of 5e-5 still counts as unity, while 2e-4
// makes the crossover run. Any solo also makes it run.
TEST(Crossover, RunsOnlyWhenAGainLeavesUnityOrABandIsSoloed)
{
    const struct { float gainHigh; bool soloLow; bool runs; } cases[] = {
        {1.0f, false, false},
        {1.00005f, false, false},
        {0.99995f, false, false},
        {1.0002f, false, true},
        {0.9998f, false, true},
        {1.0f, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "high gain " << c.gainHigh << " solo low " << c.soloLow);
        EnginePtr engine = crossoverEngine(false, {c.soloLow, false, false}, 1.0f, 1.0f, c.gainHigh);
        std::vector<float> left(2048), right(2048);
        for (std::size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = std::sin(0.05f * static_cast<float>(i));
        const std::vector<float> input = left;
        processInBlocks(engine.get(), left, right, 512);
        // Any changed sample in the left output shows that the crossover ran.
        EXPECT_EQ(left != input, c.runs);
    }
}

TEST(CrossoverSpacing, KeepsTheHighCornerFivePercentAboveTheLow)
{
    // Worked cases. A high corner of 310 is raised to 1.05 × 300 = 315. A 30000 Hz request is
    // capped at 0.49 × 48000 = 23520, and the low corner becomes 23520 / 1.05 = 22400. At 2000 Hz
    // the cap is 980, so the low corner drops to 980 / 1.05 ≈ 933.33.
    const struct {
        float low, high, sampleRate;
        float expectLow, expectHigh;
    } cases[] = {
        {300, 4160, 48000, 300, 4160},
        {300, 310, 48000, 300, 315},     // pushed up to 1.05 x low
        {10, 15, 48000, 20, 21},         // low corner at least 20 Hz
        {30000, 30000, 48000, 22400, 23520},   // both limited to 0.49 fs, spacing kept
        // Room left for the spacing only by moving the low corner down.
        {1900, 1000, 4000, 1866.6666f, 1960},
        {1800, 1000, 4000, 1800, 1890},
        {1001, 5000, 2000, 933.3333f, 980},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << "/" << c.high << " at " << c.sampleRate);
        const velorin::CrossoverCorners corners = velorin::spacedCorners(c.low, c.high, c.sampleRate);
        EXPECT_FLOAT_EQ(corners.low, c.expectLow);
        EXPECT_FLOAT_EQ(corners.high, c.expectHigh);
        // The 1e-6 slack absorbs float rounding when 1.05 × low is compared with high.
        EXPECT_GE(corners.high, 1.05f * corners.low * (1 - 1e-6f));
        EXPECT_LE(corners.high, 0.49f * c.sampleRate);
    }
}

TEST(CrossoverSpacing, TheEngineDesignsWithTheSpacedCorners)
{
    // This checks that the corners the engine actually designs with are the spaced ones: a request
    // of 310 comes back as 315.
    EnginePtr engine = settledEngine(kRate, {{ENGINE_PARAM_XOVER_LOW, 300}, {ENGINE_PARAM_XOVER_HIGH, 310}});
    EXPECT_EQ(engine->chain.crossover.corners().low, 300.0f);
    EXPECT_EQ(engine->chain.crossover.corners().high, 315.0f);
}

} // namespace
