// Listening to frequency bands: the seven bands sum back flat, and a band on
// its own is cut at its own edges.
#include "chain_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace chain_test;

constexpr double kSplitHz[] = {50, 250, 500, 2000, 4000, 8000};

EnginePtr listenEngine(float sampleRate, uint32_t mask)
{
    EnginePtr engine = settledEngine(sampleRate);
    for (uint32_t bit = 0; bit < 7; ++bit)
        dsp_engine_set_param(engine.get(), ENGINE_PARAM_LISTEN_FIRST + bit, (mask >> bit) & 1u ? 1.0f : 0.0f);
    return engine;
}

// |band k| as the splits make it: above every earlier split (high-pass
// squared) and below its own (low-pass squared); the all-passes that keep
// the bands in phase do not change magnitudes.
double idealBandDb(int band, double f, double sampleRate)
{
    double db = 0.0;
    for (int k = 0; k < 6; ++k) {
        if (k < band)
            db += 2 * cookbook(Kind::HighPass, kSplitHz[k], kButterworthQ, sampleRate).magnitudeDb(f, sampleRate);
        else if (k == band)
            db += 2 * cookbook(Kind::LowPass, kSplitHz[k], kButterworthQ, sampleRate).magnitudeDb(f, sampleRate);
    }
    return db;
}

TEST(ListenBands, AllSevenSumFlat)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        EnginePtr engine = listenEngine(rate, 0x7F);
        const StereoResponse h = impulseResponse(engine.get());
        for (double f : audioBandGrid(12)) {
            SCOPED_TRACE(testing::Message() << f << " Hz");
            EXPECT_NEAR(magnitudeDb(h.left, f, rate), 0.0, 0.03);
            EXPECT_NEAR(magnitudeDb(h.right, f, rate), 0.0, 0.03);
        }
    }
}

TEST(ListenBands, OneBandAloneIsCutAtItsEdges)
{
    const char* names[] = {"sub", "kick and bass", "low-mid", "mid", "presence", "highs", "air"};
    const double rate = 48000;
    for (int band = 0; band < 7; ++band) {
        SCOPED_TRACE(names[band]);
        EnginePtr engine = listenEngine(static_cast<float>(rate), 1u << band);
        const StereoResponse h = impulseResponse(engine.get());

        // Each edge is a Linkwitz-Riley crossing, 6 dB down, a little more
        // where the band is only an octave wide.
        const double lowEdge = band > 0 ? kSplitHz[band - 1] : 0.0;
        const double highEdge = band < 6 ? kSplitHz[band] : 0.0;
        for (double edge : {lowEdge, highEdge}) {
            if (edge > 0) {
                SCOPED_TRACE(testing::Message() << "edge " << edge << " Hz");
                const double level = magnitudeDb(h.left, edge, rate);
                EXPECT_NEAR(level, idealBandDb(band, edge, rate), 0.05);
                EXPECT_TRUE(level < -6.0 && level > -7.0) << level;
            }
        }
        // And the whole shape, inside and outside the band. Far down the
        // skirts the 32-bit sections' rounding shows, so the stopband is
        // held more loosely.
        for (double f : {20.0, 100.0, 350.0, 1000.0, 3000.0, 6000.0, 12000.0, 20000.0}) {
            SCOPED_TRACE(testing::Message() << f << " Hz");
            const double expected = idealBandDb(band, f, rate);
            const double level = magnitudeDb(h.left, f, rate);
            if (expected > -30)
                EXPECT_NEAR(level, expected, 0.05);
            else if (expected > -60)
                EXPECT_NEAR(level, expected, 1.0);
            else
                EXPECT_LT(level, -55);
        }
    }
}

TEST(ListenBands, NeighbouringBandsJoinWithoutADip)
{
    // Kick and bass, low-mid and mid: 50 Hz to 2 kHz, flat across the inner edges.
    EnginePtr engine = listenEngine(48000, 0b1110);
    const StereoResponse h = impulseResponse(engine.get());
    for (double f : {200.0, 250.0, 350.0, 500.0, 700.0})
        EXPECT_NEAR(magnitudeDb(h.left, f, 48000), 0.0, 0.1) << f << " Hz";
    EXPECT_NEAR(magnitudeDb(h.left, 50, 48000), -6.0, 0.3);
    EXPECT_NEAR(magnitudeDb(h.left, 2000, 48000), -6.0, 0.3);
}

} // namespace
