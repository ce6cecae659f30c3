// True peak and the clip count: the EBU true-peak signals, peaks between
// samples, the decay, and what a loudness reset and an engine reset clear.
#include "engine.h"
#include "meter_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace meter_test;

// Tech 3341 cases 15-19: sines whose peaks fall between samples; the meter
// must read within +0.2/-0.4 dB of the expected true peak.
TEST(TruePeakConformance, SinesBetweenSamples)
{
    const struct { int ebuCase; double cyclesPerSample; double phaseDegrees; double dbfs; double expected; } cases[] = {
        {15, 1.0 / 4, 0.0, -6.0, -6.0},
        {16, 1.0 / 4, 45.0, -6.0, -6.0},
        {17, 1.0 / 6, 60.0, -6.0, -6.0},
        {18, 1.0 / 8, 67.5, -6.0, -6.0},
        {19, 1.0 / 4, 45.0, 3.0103, 3.0}, // samples at +-1.0, true peak +3 dBTP
    };
    for (float rate : {48000.0f, 44100.0f}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "case " << c.ebuCase << " at " << rate << " Hz");
            // The sine starts abruptly, and that step overshoots like any
            // other; the maximum is restarted once the sine runs steadily.
            const Stereo sine = tone(c.cyclesPerSample * rate, {{1.0, c.dbfs}}, rate,
                                     c.phaseDegrees * std::numbers::pi / 180.0);
            const std::size_t onset = sine.frames() / 2;
            EnginePtr engine = makeEngine(rate);
            run(engine.get(), Stereo{{sine.left.begin(), sine.left.begin() + onset},
                                     {sine.right.begin(), sine.right.begin() + onset}});
            dsp_engine_request_loudness_reset(engine.get());
            run(engine.get(), Stereo{{sine.left.begin() + onset, sine.left.end()},
                                     {sine.right.begin() + onset, sine.right.end()}});
            const double dbtp = toDb(metersOf(engine.get()).maxTruePeak);
            EXPECT_GE(dbtp, c.expected - 0.4);
            EXPECT_LE(dbtp, c.expected + 0.2);
        }
    }
}

TEST(TruePeak, ReadsThePeakBetweenSamplesWithoutClipping)
{
    // A quarter-rate sine of amplitude 1.15 at 45 degrees: every sample is
    // +-0.8132, the waveform between them reaches 1.15.
    EnginePtr engine = makeEngine();
    Stereo s;
    for (int i = 0; i < 4800; ++i) {
        const float x = (i % 4 < 2) ? 0.8132f : -0.8132f;
        s.left.push_back(x);
        s.right.push_back(x);
    }
    run(engine.get(), s);
    const TarnMeters m = metersOf(engine.get());
    EXPECT_NEAR(m.maxTruePeak, 1.156f, 0.01f);
    EXPECT_NEAR(m.truePeakL, 1.156f, 0.01f);
    EXPECT_NEAR(m.truePeakR, 1.156f, 0.01f);
    EXPECT_EQ(m.clips, 0.0f);
    EXPECT_NEAR(m.peakL, 0.8132f, 1e-6f);
}

TEST(TruePeak, DecaysWithA200MsTimeConstant)
{
    EnginePtr engine = makeEngine();
    Stereo s{std::vector<float>(48000 + 9600, 0.0f), std::vector<float>(48000 + 9600, 0.0f)};
    s.left[48000] = 1.0f; // a click on the left only
    run(engine.get(), s, 480);
    const TarnMeters m = metersOf(engine.get());
    // 0.2 s after the click, minus the few samples the interpolator rings for.
    EXPECT_NEAR(m.truePeakL, std::exp(-1.0f), 0.01f);
    EXPECT_EQ(m.truePeakR, 0.0f);
    EXPECT_NEAR(m.maxTruePeak, 1.0f, 0.001f);
}

TEST(ClipCount, CountsFramesAtOrAboveFullScale)
{
    const struct { float left, right; float clips; } cases[] = {
        {1.0f, 0.0f, 1},     {0.0f, -1.0f, 1}, {1.0f, -1.0f, 1}, // one frame, however many samples
        {0.9999f, -0.9999f, 0}, {1.5f, 0.5f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << ", " << c.right);
        EnginePtr engine = makeEngine();
        Stereo s{std::vector<float>(100, 0.0f), std::vector<float>(100, 0.0f)};
        s.left[37] = c.left;
        s.right[37] = c.right;
        run(engine.get(), s, 100);
        run(engine.get(), s, 7); // again, in short blocks: the count adds up
        EXPECT_EQ(metersOf(engine.get()).clips, 2 * c.clips);
    }
}

TEST(ClipCount, StopsAtItsMaximum)
{
    EnginePtr engine = makeEngine();
    engine->metering.levels.clips = std::numeric_limits<uint32_t>::max() - 1;
    Stereo s{std::vector<float>(10, 1.0f), std::vector<float>(10, 1.0f)};
    run(engine.get(), s);
    EXPECT_EQ(engine->metering.levels.clips, std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(metersOf(engine.get()).clips, static_cast<float>(std::numeric_limits<uint32_t>::max()))
        << "the count is converted, not reinterpreted";
}

// A loudness reset restarts the maximum but keeps the interpolator's recent
// samples: the signal running on is not read as a jump up from silence.
TEST(TruePeak, LoudnessResetRestartsTheMaximumButNotTheSignal)
{
    const Stereo sine = tone(997.0, {{2.0, toDb(0.95)}}, 48000.0);
    auto piece = [&](std::size_t from, std::size_t frames) {
        return Stereo{{sine.left.begin() + from, sine.left.begin() + from + frames},
                      {sine.right.begin() + from, sine.right.begin() + from + frames}};
    };
    EnginePtr engine = makeEngine();
    std::size_t at = 24000;
    run(engine.get(), piece(0, at), 480);
    const float steady = metersOf(engine.get()).maxTruePeak;
    ASSERT_NEAR(steady, 0.95f, 0.005f);

    // Reset at several phases of the sine, rising and falling.
    for (std::size_t step = 0; step < 10; ++step) {
        SCOPED_TRACE(at);
        run(engine.get(), piece(at, 53), 53);
        at += 53;
        dsp_engine_request_loudness_reset(engine.get());
        float highest = 0.0f;
        run(engine.get(), piece(at, 2400), 1, [&](std::size_t done, const TarnMeters& m) {
            if (done == 1) {
                EXPECT_EQ(m.maxTruePeak, std::max(m.truePeakL, m.truePeakR)) << "only the new frame counts";
                EXPECT_EQ(m.clips, 0.0f);
            }
            highest = std::max(highest, m.maxTruePeak);
        });
        at += 2400;
        EXPECT_LE(highest, steady + 1e-4f);
    }
}

// An engine reset or a preparation forgets the signal too: what follows is
// measured exactly as by a new engine.
TEST(TruePeak, EngineResetAndPrepareForgetTheSignal)
{
    const Stereo sine = tone(997.0, {{0.3, -1.0}}, 44100.0);
    for (bool prepare : {false, true}) {
        SCOPED_TRACE(prepare ? "prepare" : "reset");
        EnginePtr fresh = makeEngine(44100.0f);
        EnginePtr used = makeEngine(prepare ? 48000.0f : 44100.0f);
        run(used.get(), sine);
        if (prepare)
            dsp_engine_prepare(used.get(), 44100.0f, 512);
        else
            dsp_engine_reset(used.get());
        run(fresh.get(), sine, 100);
        run(used.get(), sine, 100);
        const TarnMeters a = metersOf(fresh.get()), b = metersOf(used.get());
        EXPECT_EQ(a.truePeakL, b.truePeakL);
        EXPECT_EQ(a.maxTruePeak, b.maxTruePeak);
        EXPECT_GT(a.maxTruePeak, fromDb(-1.0)) << "a sine starting from silence overshoots";
    }
}

} // namespace
