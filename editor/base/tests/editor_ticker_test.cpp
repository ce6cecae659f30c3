// The timer's sequence with a clock the test drives and a real engine: the
// hidden rule, the order of the steps, what the averages measure, and the
// spectrum's refresh period across the millisecond counter's wrap.
#include "EditorTicker.h"
#include "FakeClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Lets unique_ptr free the engine through the library's own function.
struct EngineDeleter
{
    void operator() (Engine* e) const { dsp_engine_free (e); }
};

class TickerTest : public testing::Test
{
protected:
    FakeClock clock;
    // A real engine, so the ticker reads a genuine meter snapshot.
    std::unique_ptr<Engine, EngineDeleter> engine { dsp_engine_new (48000.0f, 512) };
    // Read by isShowing on every tick, so a test can hide and show the page between ticks.
    bool showing = true;
    std::vector<std::string> calls;
    int spectrumPushes = 0;

    /// Steps that record themselves; each may cost some milliseconds.
    EditorTicker::Steps recordingSteps (double refreshCost = 0, double metersCost = 0, double liveCost = 0,
                                        double spectrumCost = 0)
    {
        EditorTicker::Steps steps;
        steps.isShowing = [this] { return showing; };
        // Each step adds its cost to the fake high-resolution clock, so the ticker's measured
        // spans equal the sums of the costs inside them.
        steps.refreshPeers = [this, refreshCost] { calls.push_back ("peers"); clock.highResMs += refreshCost; };
        steps.pushMeters = [this, metersCost] (const TarnMeters&, bool)
        {
            calls.push_back ("meters");
            clock.highResMs += metersCost;
        };
        steps.trackMatchTick = [this, liveCost] (const TarnMeters&) { calls.push_back ("track"); clock.highResMs += liveCost; };
        steps.experimentTick = [this, liveCost] (const TarnMeters&) { calls.push_back ("experiment"); clock.highResMs += liveCost; };
        steps.pushSpectrum = [this, spectrumCost] (const TarnMeters&, bool)
        {
            calls.push_back ("spectrum");
            ++spectrumPushes;
            clock.highResMs += spectrumCost;
        };
        return steps;
    }
};
} // namespace

TEST_F (TickerTest, HiddenTicksDoNothingAndTheFirstShowingTickCatchesUp)
{
    // Starts away from 0: with lastSpectrumMs at 0, the first tick's difference, 5000, passes the
    // period, so that tick pushes.
    clock.counterMs = 5000;
    EditorTicker ticker (clock, engine.get(), recordingSteps (1, 1, 1, 1));

    ticker.tick();
    EXPECT_EQ (calls, (std::vector<std::string> { "peers", "meters", "track", "experiment", "spectrum" }));
    // The averages after one showing tick, to check that hidden ticks leave them alone.
    const double tick = ticker.tickMs, meters = ticker.metersMs, spectrum = ticker.spectrumMs;

    calls.clear();
    showing = false;
    for (int i = 0; i < 10; ++i)
    {
        clock.advance (33);
        ticker.tick();
    }
    EXPECT_TRUE (calls.empty());
    EXPECT_EQ (ticker.tickMs, tick);
    EXPECT_EQ (ticker.metersMs, meters);
    EXPECT_EQ (ticker.spectrumMs, spectrum);

    // 330 ms went by unseen: more than one refresh period.
    showing = true;
    clock.advance (33);
    ticker.tick();
    EXPECT_EQ (calls, (std::vector<std::string> { "peers", "meters", "track", "experiment", "spectrum" }));
}

TEST_F (TickerTest, AveragesMeasureTheirStepsAndTheMeterEventSeesThemBeforeTheTick)
{
    clock.counterMs = 5000;
    std::vector<double> seenByMeters;
    auto steps = recordingSteps (1, 2, 4, 16);
    EditorTicker* self = nullptr;
    // Wraps the recording step to read metersMs at the moment the meter event goes out; self is
    // set once the ticker exists.
    steps.pushMeters = [&, inner = steps.pushMeters] (const TarnMeters& m, bool refActive)
    {
        seenByMeters.push_back (self->metersMs);
        inner (m, refActive);
    };
    EditorTicker ticker (clock, engine.get(), std::move (steps));
    self = &ticker;

    ticker.tick();
    // Meters: peer refresh (1) and meter push (2); spectrum: its push (16);
    // tick: everything (1 + 2 + 4 + 4 + 16).
    EXPECT_DOUBLE_EQ (ticker.metersMs, 0.1 * 3);
    EXPECT_DOUBLE_EQ (ticker.spectrumMs, 0.2 * 16);
    EXPECT_DOUBLE_EQ (ticker.tickMs, 0.1 * 27);

    clock.advance (33);
    ticker.tick(); // no spectrum: 33 ms < 60 ms
    // Second tick: the same 3 ms, averaged towards from 0.3.
    EXPECT_DOUBLE_EQ (ticker.metersMs, 0.3 + 0.1 * (3 - 0.3));
    EXPECT_DOUBLE_EQ (ticker.spectrumMs, 0.2 * 16);
    // 11 is 1 + 2 + 4 + 4, with no spectrum cost this time.
    EXPECT_DOUBLE_EQ (ticker.tickMs, 2.7 + 0.1 * (11 - 2.7));
    ASSERT_EQ (seenByMeters.size(), 2u);
    // The first meter event saw the starting 0, the second the 0.3 left by the first tick.
    EXPECT_EQ (seenByMeters[0], 0.0);
    EXPECT_DOUBLE_EQ (seenByMeters[1], 0.3);
}

TEST_F (TickerTest, SpectrumFollowsTheRefreshPeriodAcrossTheCounterWrap)
{
    const struct
    {
        juce::uint32 start;
        int refreshMs;
        int expectedPushes; // over 300 ticks 33 ms apart
    } cases[] = {
        { 5000, 1000, 10 },                 // ticks 0, 31, 62 ... 279
        { 0xFFFFFFFFu - 500, 1000, 10 },    // wraps between two pushes
        { 0xFFFFFFFFu - 16, 1000, 10 },     // wraps right after the first push
        { 5000, 60, 150 },                  // every second tick
        { 0xFFFFFFFFu - 40, 60, 150 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "start " << c.start << ", period " << c.refreshMs);
        spectrumPushes = 0;
        // Set before the ticker is built, so each case's first tick pushes against lastSpectrumMs
        // of 0.
        clock.counterMs = c.start;
        EditorTicker ticker (clock, engine.get(), recordingSteps());
        ticker.setRefreshPeriodMs (c.refreshMs);

        std::vector<juce::uint32> pushTimes;
        // 300 ticks span 9900 ms; at 1000 ms a push needs 31 ticks (1023 ms), since 30 ticks give
        // only 990.
        for (int i = 0; i < 300; ++i)
        {
            const int before = spectrumPushes;
            ticker.tick();
            // Records the counter of each tick that pushed, before the clock moves on.
            if (spectrumPushes > before)
                pushTimes.push_back (clock.counterMs);
            clock.advance (33);
        }

        EXPECT_EQ (spectrumPushes, c.expectedPushes);
        for (size_t i = 1; i < pushTimes.size(); ++i)
        {
            // Unsigned subtraction gives the real gap even when the two pushes straddle the wrap.
            const juce::uint32 gap = pushTimes[i] - pushTimes[i - 1];
            EXPECT_GE (gap, (juce::uint32) c.refreshMs);
            // A push comes on the first tick at or past the period, so the gap stays under one
            // more 33 ms tick.
            EXPECT_LT (gap, (juce::uint32) c.refreshMs + 33);
        }
    }
}
