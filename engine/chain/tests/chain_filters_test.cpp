// The chain's single-section filters against the cookbook formulas evaluated
// in double: high-pass, low-pass, the band filter's four modes and the
// trouble EQ.
#include "chain_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace chain_test;

// Each case sets its parameters on an engine, takes the engine's impulse response and compares its
// magnitude at each probe frequency with the double-precision cookbook reference, within 0.05 dB
// on both channels.
TEST(ChainFilters, MatchTheCookbookMagnitudes)
{
    // Settings a case leaves out keep the EngineParams defaults: "boost 9 dB" relies on bandQ 2
    // and bandGain 9, and "notch" on bandGain being unused. "cut 12 dB" sets a positive gain of
    // 12, and mode 3 makes it the -12 dB reference.
    const struct Case {
        const char* name;
        float sampleRate;
        std::vector<Setting> settings;
        Reference reference;
        // Probes sit at, below and above each corner or centre, so that both the slope and the
        // peak are checked.
        std::initializer_list<double> probes; // Hz
    } cases[] = {
        {"high-pass 100 Hz", 48000, {{ENGINE_PARAM_HP_FREQ, 100}},
         cookbook(Kind::HighPass, 100, kButterworthQ, 48000), {30, 70, 100, 200, 3000}},
        {"high-pass 1 kHz", 44100, {{ENGINE_PARAM_HP_FREQ, 1000}},
         cookbook(Kind::HighPass, 1000, kButterworthQ, 44100), {200, 1000, 1500, 15000}},
        {"low-pass 2 kHz", 48000, {{ENGINE_PARAM_LP_FREQ, 2000}},
         cookbook(Kind::LowPass, 2000, kButterworthQ, 48000), {100, 1000, 2000, 8000, 20000}},
        // Above 0.49 fs the corner is limited to it: 15680 Hz at 32 kHz.
        {"low-pass limited", 32000, {{ENGINE_PARAM_LP_FREQ, 19000}},
         cookbook(Kind::LowPass, 15680, kButterworthQ, 32000), {1000, 10000, 15000}},
        {"band-pass Q 2", 48000, {{ENGINE_PARAM_BAND_MODE, 1}, {ENGINE_PARAM_BAND_FREQ, 1000}, {ENGINE_PARAM_BAND_Q, 2}},
         cookbook(Kind::BandPass, 1000, 2, 48000), {250, 700, 1000, 1400, 4000}},
        {"band-pass Q 20", 96000, {{ENGINE_PARAM_BAND_MODE, 1}, {ENGINE_PARAM_BAND_FREQ, 300}, {ENGINE_PARAM_BAND_Q, 20}},
         cookbook(Kind::BandPass, 300, 20, 96000), {250, 295, 300, 310}},
        {"boost 9 dB", 48000, {{ENGINE_PARAM_BAND_MODE, 2}, {ENGINE_PARAM_BAND_FREQ, 1000}},
         cookbook(Kind::Peaking, 1000, 2, 48000, 9), {100, 500, 1000, 1300, 5000}},
        {"boost 24 dB wide", 44100,
         {{ENGINE_PARAM_BAND_MODE, 2}, {ENGINE_PARAM_BAND_FREQ, 5000}, {ENGINE_PARAM_BAND_Q, 0.5f}, {ENGINE_PARAM_BAND_GAIN, 24}},
         cookbook(Kind::Peaking, 5000, 0.5, 44100, 24), {200, 2000, 5000, 12000}},
        {"cut 12 dB", 48000,
         {{ENGINE_PARAM_BAND_MODE, 3}, {ENGINE_PARAM_BAND_FREQ, 250}, {ENGINE_PARAM_BAND_Q, 4}, {ENGINE_PARAM_BAND_GAIN, 12}},
         cookbook(Kind::Peaking, 250, 4, 48000, -12), {100, 230, 250, 270, 1000}},
        {"notch", 48000, {{ENGINE_PARAM_BAND_MODE, 4}, {ENGINE_PARAM_BAND_FREQ, 1000}, {ENGINE_PARAM_BAND_Q, 2}},
         cookbook(Kind::Notch, 1000, 2, 48000), {200, 600, 900, 1100, 3000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine per case, so that no filter state or glide carries over from the previous
        // case.
        EnginePtr engine = settledEngine(c.sampleRate, c.settings);
        const StereoResponse h = impulseResponse(engine.get());
        for (double f : c.probes) {
            SCOPED_TRACE(testing::Message() << f << " Hz");
            // The reference is evaluated at the same rate as the engine, since the design depends
            // on both the frequency and the sample rate.
            const double expected = c.reference.magnitudeDb(f, c.sampleRate);
            EXPECT_NEAR(magnitudeDb(h.left, f, c.sampleRate), expected, 0.05);
            EXPECT_NEAR(magnitudeDb(h.right, f, c.sampleRate), expected, 0.05);
        }
    }
}

// With the default Q of 2 the notch's centre should fall below -60 dB; this gives no fixed target
// in dB that 0.05 dB tolerance could check.
TEST(ChainFilters, NotchRemovesItsCentre)
{
    EnginePtr engine = settledEngine(48000, {{ENGINE_PARAM_BAND_MODE, 4}, {ENGINE_PARAM_BAND_FREQ, 1000}});
    EXPECT_LT(magnitudeDb(impulseResponse(engine.get()).left, 1000, 48000), -60.0);
}

TEST(TroubleEq, EachBandBoostsOrCutsItsCentreByTheBandGain)
{
    // In the order of troubleMask's bits 0-4, so band k here is ENGINE_PARAM_TROUBLE_FIRST + k.
    const double centres[] = {100, 250, 500, 4000, 6000};
    for (int band = 0; band < 5; ++band) {
        for (bool cut : {false, true}) {
            SCOPED_TRACE(testing::Message() << centres[band] << " Hz " << (cut ? "cut" : "boost"));
            // Only one band is switched on, and bandGain 6 sets the size of both the boost and the
            // cut.
            EnginePtr engine = settledEngine(48000, {{ENGINE_PARAM_TROUBLE_FIRST + static_cast<uint32_t>(band), 1},
                                                     {ENGINE_PARAM_TROUBLE_CUT, cut ? 1.0f : 0.0f},
                                                     {ENGINE_PARAM_BAND_GAIN, 6}});
            const StereoResponse h = impulseResponse(engine.get());
            const Reference reference = cookbook(Kind::Peaking, centres[band], 2, 48000, cut ? -6 : 6);
            // The centre, and one probe on each side: 0.7 times the centre is inside the skirt,
            // while twice the centre is further out.
            for (double f : {centres[band], centres[band] * 0.7, centres[band] * 2.0}) {
                SCOPED_TRACE(testing::Message() << "at " << f << " Hz");
                EXPECT_NEAR(magnitudeDb(h.left, f, 48000), reference.magnitudeDb(f, 48000), 0.05);
            }
            // At its centre a peaking section gives exactly its gain, so the right channel is
            // checked there against the plain ±6 dB.
            EXPECT_NEAR(magnitudeDb(h.right, centres[band], 48000), cut ? -6.0 : 6.0, 0.05);
        }
    }
}

// Sections in series multiply their magnitudes, so their responses in dB add. The expected value
// at each probe is the sum of the three peaking references at 9 dB, including the probes at the
// unset centres and at 15 kHz.
TEST(TroubleEq, SetBandsAddUpInSeries)
{
    // 100, 500 and 6000 Hz on; 250 and 4000 Hz off.
    EnginePtr engine = settledEngine(44100, {{ENGINE_PARAM_TROUBLE_FIRST + 0, 1}, {ENGINE_PARAM_TROUBLE_FIRST + 2, 1},
                                             {ENGINE_PARAM_TROUBLE_FIRST + 4, 1}, {ENGINE_PARAM_BAND_GAIN, 9}});
    const StereoResponse h = impulseResponse(engine.get());
    for (double f : {100.0, 250.0, 500.0, 4000.0, 6000.0, 15000.0}) {
        SCOPED_TRACE(testing::Message() << f << " Hz");
        double expected = 0.0;
        for (double centre : {100.0, 500.0, 6000.0})
            expected += cookbook(Kind::Peaking, centre, 2, 44100, 9).magnitudeDb(f, 44100);
        EXPECT_NEAR(magnitudeDb(h.left, f, 44100), expected, 0.05);
    }
}

} // namespace
