// Key capture: the real engine's A-minor test signal through a real
// processor and the spectrum push, silence, the capture length, and a
// restart that keeps the last result on show.
#include "KeyCapture.h"
#include "SpectrumRig.h"

#include <gtest/gtest.h>

namespace
{
void simulate (VelorinAudioProcessor& p, int signal)
{
    auto* parameter = p.getParameters().getParameter ("simulate");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) signal));
}

/// Plays and pushes every 60 ms, as the editor does, until a capture that
/// ran has finished; returns the frame that finished it.
juce::var runCapture (SpectrumRig& rig, double hz = 0)
{
    bool started = false;
    for (int push = 0; push < 2000; ++push)
    {
        rig.play (60, hz);
        rig.clock.advance (60);
        const auto key = rig.push()["key"];
        if ((bool) key["capturing"])
            started = true;
        else if (started)
            return key;
    }
    ADD_FAILURE() << "the capture did not finish";
    return {};
}
} // namespace

TEST (KeyCapture, TheAMinorTestSignalIsNamedAMinor)
{
    SpectrumRig rig;
    simulate (*rig.host.processor, 8);
    EXPECT_EQ (rig.call ("velorinKeyCapture", { object ({ { "seconds", 5 } }) }), juce::var (true));
    const auto key = runCapture (rig);
    EXPECT_TRUE ((bool) key["valid"]);
    EXPECT_EQ ((int) key["index"], 21);
    EXPECT_EQ ((double) key["progress"], 0.0) << "the finishing frame shows the result, not progress";
    double total = 0;
    ASSERT_EQ (key["chroma"].size(), 12);
    for (int p = 0; p < 12; ++p)
        total += (double) key["chroma"][p];
    EXPECT_NEAR (total, 1.0, 1e-5);
    EXPECT_GT ((double) key["margin"], 0.0);

    // A restart keeps the last result visible until it ends; silence then ends
    // it without a valid key.
    simulate (*rig.host.processor, 0);
    rig.play (500, 0); // the analyser's window holds only silence from here on
    rig.call ("velorinKeyCapture", { object ({ { "seconds", 2 } }) });
    rig.play (60, 0);
    rig.clock.advance (60);
    const auto running = rig.push()["key"];
    EXPECT_TRUE ((bool) running["capturing"]);
    EXPECT_TRUE ((bool) running["valid"]);
    EXPECT_EQ ((int) running["index"], 21);

    const auto silent = runCapture (rig);
    EXPECT_FALSE ((bool) silent["valid"]);
    EXPECT_EQ ((int) silent["index"], 0);
    EXPECT_EQ ((int) silent["runnerUp"], 1);
}

TEST (KeyCapture, LengthAndProgress)
{
    FakeClock clock;
    KeyCapture capture (clock);
    struct Case { juce::var argument; int lengthMs; };
    const Case cases[] = {
        { object ({}), 10000 },
        { object ({ { "seconds", 1 } }), 2000 },
        { object ({ { "seconds", 2.5 } }), 2500 },
        { object ({}), 2500 },
        { object ({ { "seconds", 100 } }), 60000 },
        { object ({ { "seconds", -5 } }), 2000 },
        { object ({ { "seconds", 45.6789 } }), 45678 },
        { object ({ { "seconds", "many" } }), 2000 },
        { object ({ { "seconds", 1e300 } }), 60000 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (capture.request (c.argument), juce::var (true));
        EXPECT_EQ (capture.lengthMs(), c.lengthMs) << juce::JSON::toString (c.argument, true);
    }

    // Progress rises with the clock, across the counter's wrap, capped at 1.
    clock.counterMs = 0xFFFFFFFFu - 500;
    capture.request (object ({ { "seconds", 2 } }));
    const KeyCapture::Chroma a { 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0 };
    capture.tick (a);
    clock.advance (1000);
    EXPECT_DOUBLE_EQ ((double) capture.state()["progress"], 0.5);
    clock.advance (5000);
    EXPECT_DOUBLE_EQ ((double) capture.state()["progress"], 1.0);
    EXPECT_TRUE ((bool) capture.state()["capturing"]);
    capture.tick (a);
    const auto done = capture.state();
    EXPECT_FALSE ((bool) done["capturing"]);
    EXPECT_DOUBLE_EQ ((double) done["progress"], 0.0);
    EXPECT_TRUE ((bool) done["valid"]);
    EXPECT_DOUBLE_EQ ((double) done["chroma"][9], 1.0) << "two pushes of A, normalised";
}
