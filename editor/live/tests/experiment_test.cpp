// The experiment's windows, its polarity change and its answers, with a clock
// the test drives in 33 ms ticks, meters the test sets per tick and a real
// processor's parameter tree; and how the cut reads replies of shapes the
// script never sends, from a real loopback listener in the script's place.
// The cut against the real script is experiment_cut_test.cpp.
#include "AnsweringLive.h"
#include "ExperimentRig.h"

#include <gtest/gtest.h>

namespace
{
// Pretty-prints a var as JSON text, so two replies compare as strings and a mismatch shows both in
// full.
std::string asJson (const juce::var& v)
{
    return juce::JSON::toString (v, true).toStdString();
}

// Parses expected JSON written by hand and reprints it through asJson, so the literal's spacing
// and line breaks do not matter, only its content.
std::string canonical (const std::string& text)
{
    return asJson (juce::JSON::parse (juce::String (text)));
}

// The refusal sentence expected when the reference meter is inactive; two tests compare replies
// against it.
const char* const noReference = "Pick a reference first: the experiment measures this track against it.";

// What the host hears of the parameters: gestures and values, by parameter ID.
struct HostEars final : juce::AudioProcessorListener
{
    // Registers in the constructor and unregisters in the destructor, so each HostEars logs only
    // what happens while it exists; values set before it is made are not in its log.
    explicit HostEars (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostEars() override { processor.removeListener (this); }

    juce::String idOf (int index) const
    {
        // The call is qualified with juce::AudioProcessor:: to reach the base class's flat
        // parameter list by index, since the processor's own getParameters, as used elsewhere
        // here, looks parameters up by ID.
        auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.juce::AudioProcessor::getParameters()[index]);
        // A parameter without an ID is named by its index as text, so no notification is dropped
        // from the log.
        return parameter != nullptr ? parameter->paramID : juce::String (index);
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        // Value changes are logged as "id=value", gestures as "begin id" and "end id", so the
        // order of entries shows whether each change sat inside its own gesture.
        heard.add (idOf (index) + "=" + juce::String (value));
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { heard.add ("begin " + idOf (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { heard.add ("end " + idOf (index)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Only change notices flagged as non-parameter state are logged, as "state changed"; other
        // change notices leave no entry.
        if (details.nonParameterStateChanged)
            heard.add ("state changed");
    }

    juce::AudioProcessor& processor;
    // The log in arrival order; tests join it with ", " and compare the whole sequence.
    juce::StringArray heard;
};

// Low-end figures that tell the windows apart: the baseline alternates -5
// and -7 dB, the settling time reads -60 (never summed), the measuring window
// alternates 1 and 3 dB.
void setMeters (TarnMeters& meters, const juce::String& phase, int tickInPhase)
{
    // The parity of the tick within its phase picks the value, so a 46-tick window sees 23 of each
    // and averages exactly to the midpoint: (-5 + -7) / 2 = -6 for the baseline, (1 + 3) / 2 = 2
    // for measuring.
    const bool even = tickInPhase % 2 == 0;
    if (phase == "baseline")
    {
        meters.refLowSum = even ? -5.0f : -7.0f;
        // Band sums stay fixed within a window, so the reply's beforeBands and afterBands must
        // equal these three values exactly.
        meters.refLowBandSum[0] = -1.0f, meters.refLowBandSum[1] = -2.0f, meters.refLowBandSum[2] = -3.0f;
    }
    else if (phase == "measuring")
    {
        meters.refLowSum = even ? 1.0f : 3.0f;
        meters.refLowBandSum[0] = 0.5f, meters.refLowBandSum[1] = 1.5f, meters.refLowBandSum[2] = 2.5f;
    }
    else
    {
        // Settling and any other phase get -60 everywhere; a before or after pulled toward -60
        // would show settling ticks had been counted.
        meters.refLowSum = -60.0f;
        meters.refLowBandSum[0] = meters.refLowBandSum[1] = meters.refLowBandSum[2] = -60.0f;
    }
}

class ExperimentTest : public testing::Test
{
protected:
    /// Ticks with the scene's meters until `done`, noting the phase each tick
    /// ran in: "baseline 46, settling 22, ...".
    std::string runScene (const std::function<bool()>& done, int maxTicks = 400)
    {
        juce::StringArray timeline;
        juce::String last;
        int inPhase = 0;
        // done is checked before every tick, so the loop stops right after the tick that filled
        // the reply; maxTicks caps a run that never answers, so the comparison fails instead of
        // looping on.
        for (int i = 0; i < maxTicks && ! done(); ++i)
        {
            // The phase is read before the tick, so the meters set for a tick match the window it
            // runs in, and each count is the number of ticks begun in that phase.
            const auto phase = rig.phase();
            if (phase != last)
            {
                // On the first change there is no earlier phase to close; only the new name is
                // remembered.
                if (last.isNotEmpty())
                    timeline.add (last + " " + juce::String (inPhase));
                last = phase;
                inPhase = 0;
            }
            // inPhase restarts at 0 for each phase, so every window opens on its even value.
            setMeters (rig.meters, phase, inPhase++);
            rig.tick();
        }
        // Closes the phase still open when the loop ends; if done already held before any tick,
        // the entry is an empty name with count 0.
        timeline.add (last + " " + juce::String (inPhase));
        return timeline.joinIntoString (", ").toStdString();
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *rig.processor.getParameters().getParameter (id); }

    // Declared before rig, so it is constructed first and its port exists when rig is built with
    // it.
    AnsweringLive script;
    ExperimentRig rig { script.port() };
};
} // namespace

TEST_F (ExperimentTest, PolarityFlipsBetweenItsWindowsAndGoesBackUnlessKept)
{
    // Every case runs on the same rig and ends idle after its resolve, so the next case can start
    // a new run.
    const struct
    {
        const char* what;
        float left, right; // normalised values before the run
        bool keep;
    } cases[] = {
        { "both straight", 0.0f, 0.0f, false },
        { "left inverted", 1.0f, 0.0f, false },
        { "kept", 0.0f, 1.0f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& left = parameter ("polarity.left");
        auto& right = parameter ("polarity.right");
        // Set before HostEars exists, so these setup changes are not in its log.
        left.setValueNotifyingHost (c.left);
        right.setValueNotifyingHost (c.right);
        HostEars host (rig.processor);

        const auto reply = rig.call (R"({"action": "experiment", "kind": "polarity", "hz": 60})");
        // A started run does not answer at once; its holder fills only when the measuring window
        // closes.
        EXPECT_FALSE (reply->has_value());
        // 46 baseline ticks, 22 settling and 46 measuring; before is the mean of -5 and -7, -6,
        // after the mean of 1 and 3, 2, so delta is 2 - (-6) = 8.
        EXPECT_EQ (runScene ([&] { return reply->has_value(); }), "baseline 46, settling 22, measuring 46");

        ASSERT_TRUE (reply->has_value());
        EXPECT_EQ (asJson (**reply), canonical (R"({"phase": "done", "ok": true, "kind": "polarity", "hz": 60.0, "before": -6.0,
            "after": 2.0, "delta": 8.0, "beforeBands": [-1.0, -2.0, -3.0], "afterBands": [0.5, 1.5, 2.5],
            "detail": "Polarity flipped on this instance.", "error": ""})"));
        EXPECT_EQ (rig.lastTraceLine().toStdString(), "experiment polarity done: -6.0 -> 2.0 dB. Polarity flipped on this instance.");

        // Expected flipped value: a normalised value at or below 0.5 becomes 1 and anything above
        // becomes 0; the left inverted case starts at 1.0 and is heard flipped to 0.
        const auto flipped = [] (float v) { return juce::String (v <= 0.5f ? 1 : 0); };
        // Both channels flip during the run, left before right, each inside its own gesture.
        EXPECT_EQ (host.heard.joinIntoString (", "), "begin polarity.left, polarity.left=" + flipped (c.left) + ", end polarity.left, "
                                                     "begin polarity.right, polarity.right=" + flipped (c.right) + ", end polarity.right");
        // Cleared so the checks below see only what the resolve does.
        host.heard.clear();

        // keep is written into the request as the JSON literal true or false.
        const auto resolved = rig.call (std::string (R"({"action": "experimentResolve", "keep": )") + (c.keep ? "true" : "false") + "}");
        ASSERT_TRUE (resolved->has_value());
        EXPECT_EQ ((**resolved)["phase"].toString().toStdString(), "idle");
        if (c.keep)
        {
            EXPECT_EQ ((**resolved)["detail"].toString().toStdString(), "Polarity flipped on this instance.");
            // A kept flip writes nothing more; the parameters stay at their flipped values.
            EXPECT_TRUE (host.heard.isEmpty()) << host.heard.joinIntoString (", ");
        }
        else
        {
            EXPECT_EQ ((**resolved)["detail"].toString().toStdString(), "Polarity put back.");
            // Not kept, each parameter goes back to the value it had before the run, again inside
            // a gesture per channel.
            EXPECT_EQ (host.heard.joinIntoString (", "), "begin polarity.left, polarity.left=" + juce::String (c.left) + ", end polarity.left, "
                                                         "begin polarity.right, polarity.right=" + juce::String (c.right) + ", end polarity.right");
        }
        // rig.types stays empty: a polarity run sends no request to the script.
        EXPECT_TRUE (rig.types.isEmpty()) << "polarity asks Live nothing";
    }
}

// The timer does not tick while the page is hidden: a window whose time
// passed meanwhile closes on the next tick with the ticks it had.
TEST_F (ExperimentTest, AWindowThatPassedWhileHiddenClosesWithTheTicksItHad)
{
    // No hz is given; the polarity run starts without it.
    const auto reply = rig.call (R"({"action": "experiment", "kind": "polarity"})");
    for (int i = 1; i <= 11; ++i)
    {
        // On the eleventh tick the clock jumps 5000 ms; the baseline window closes on that same
        // tick and averages only the 11 values it saw.
        if (i == 11)
            rig.clock.advance (5000);
        rig.meters.refLowSum = (float) i;
        rig.tick();
    }
    EXPECT_EQ (rig.phase().toStdString(), "settling");
    // Mean of 1 through 11: 66 / 11 = 6, the eleventh tick's value included.
    EXPECT_EQ ((double) rig.experiment.status()["before"], 6.0); // the mean of 1 to 11

    // A single 5000 ms jump ends settling on the very next tick.
    rig.clock.advance (5000);
    rig.tick();
    EXPECT_EQ (rig.phase().toStdString(), "measuring");
    // Measuring sees 2 and 4 on plain ticks, then 9 on a tick after a 5000 ms jump, and closes
    // with three values: (2 + 4 + 9) / 3 = 5.
    for (const int level : { 2, 4, 9 })
    {
        if (level == 9)
            rig.clock.advance (5000);
        rig.meters.refLowSum = (float) level;
        rig.tick();
    }
    ASSERT_TRUE (reply->has_value());
    EXPECT_EQ ((double) (**reply)["after"], 5.0);
}

TEST_F (ExperimentTest, AnswersAtOnceWhenItCannotStartAndARunGoesOn)
{
    // refActive at 0 means no reference is picked, so the start is refused.
    rig.meters.refActive = 0.0f;
    const auto refused = rig.call (R"({"action": "experiment", "kind": "polarity", "hz": 60})");
    // A refusal is answered synchronously, with no tick.
    ASSERT_TRUE (refused->has_value());
    // The refused call records neither its kind nor its hz: the answer is the idle status with
    // only the error set.
    EXPECT_EQ (asJson (**refused), canonical (std::string (R"({"phase": "idle", "ok": false, "kind": "", "hz": 0.0, "before": 0.0,
        "after": 0.0, "delta": 0.0, "beforeBands": [0.0, 0.0, 0.0], "afterBands": [0.0, 0.0, 0.0], "detail": "", "error": ")")
                                       + noReference + "\"}"));
    // status() afterwards reports that same refusal.
    EXPECT_EQ (asJson (rig.experiment.status()), asJson (**refused));

    // A second call while a run is under way answers the running one's status
    // and neither restarts nor disturbs it.
    rig.meters.refActive = 1.0f;
    // With the reference active the run starts and spends 10 ticks in baseline before the second
    // call arrives.
    const auto first = rig.call (R"({"action": "experiment", "kind": "polarity", "hz": 60})");
    for (int i = 0; i < 10; ++i)
        rig.tick();
    // The second call's different kind and hz are ignored while a run is under way.
    const auto second = rig.call (R"({"action": "experiment", "kind": "cut", "hz": 100})");
    ASSERT_TRUE (second->has_value());
    EXPECT_EQ ((**second)["phase"].toString().toStdString(), "baseline");
    EXPECT_EQ ((**second)["kind"].toString().toStdString(), "polarity");
    // The baseline shows 36 more ticks because 10 had already passed: 10 + 36 = 46, the same
    // window as an undisturbed run.
    EXPECT_EQ (runScene ([&] { return first->has_value(); }), "baseline 36, settling 22, measuring 46");
    EXPECT_EQ ((**first)["phase"].toString().toStdString(), "done");
    EXPECT_EQ ((**first)["kind"].toString().toStdString(), "polarity");
}

TEST_F (ExperimentTest, AnUnknownKindFailsAfterTheBaseline)
{
    const auto reply = rig.call (R"({"action": "experiment", "kind": "flip", "hz": 80})");
    // The kind is checked only when the baseline closes, so a full 46-tick baseline runs and the
    // reply comes on its closing tick.
    EXPECT_EQ (runScene ([&] { return reply->has_value(); }), "baseline 46");
    ASSERT_TRUE (reply->has_value());
    // before is still measured as -6; after stays 0, so delta is 0 - (-6) = 6, and the phase is
    // back to idle.
    EXPECT_EQ (asJson (**reply), canonical (R"({"phase": "idle", "ok": false, "kind": "flip", "hz": 80.0, "before": -6.0,
        "after": 0.0, "delta": 6.0, "beforeBands": [-1.0, -2.0, -3.0], "afterBands": [0.0, 0.0, 0.0], "detail": "",
        "error": "Unknown experiment: flip"})"));
    EXPECT_EQ (rig.lastTraceLine().toStdString(), "experiment flip failed: Unknown experiment: flip");
    // Nothing was flipped for the unknown kind.
    EXPECT_EQ (parameter ("polarity.left").getValue(), 0.0f);
    // Nor was any request sent to the script.
    EXPECT_TRUE (rig.types.isEmpty());
}

// Whatever the phase, a resolve without keep leaves the polarity as the
// producer had it, and answers the call that started the run too.
TEST_F (ExperimentTest, ResolvingWithoutKeepPutsThePolarityBackInEveryPhase)
{
    // Each phase runs on the same rig, and every iteration first resets left to straight and right
    // to inverted.
    for (const char* phase : { "baseline", "settling", "measuring", "done" })
    {
        SCOPED_TRACE (phase);
        parameter ("polarity.left").setValueNotifyingHost (0.0f);
        parameter ("polarity.right").setValueNotifyingHost (1.0f);
        const auto reply = rig.call (R"({"action": "experiment", "kind": "polarity"})");
        // "done" is reached when the run's reply arrives; the other phases are reached by their
        // windows.
        ASSERT_TRUE (rig.tickUntil ([&] { return rig.phase() == phase; }));

        const auto resolved = rig.call (R"({"action": "experimentResolve"})");
        ASSERT_TRUE (resolved->has_value());
        // Resolving a run still under way ends it and fills its pending call with the same status
        // the resolve returns.
        ASSERT_TRUE (reply->has_value()) << "the run's call is answered too";
        // In done the run's call was answered earlier with the done status, which differs from the
        // resolve's idle status.
        if (juce::String (phase) != "done")
        {
            EXPECT_EQ (asJson (**reply), asJson (**resolved));
        }
        EXPECT_EQ ((**resolved)["phase"].toString().toStdString(), "idle");
        // In baseline nothing is flipped yet, so the detail is empty; from settling on there is a
        // flip to put back.
        EXPECT_EQ ((**resolved)["detail"].toString().toStdString(), juce::String (phase) == "baseline" ? "" : "Polarity put back.");
        EXPECT_EQ (parameter ("polarity.left").getValue(), 0.0f);
        EXPECT_EQ (parameter ("polarity.right").getValue(), 1.0f);

        // Ended where it stood: no window closes any more.
        const auto lines = rig.trace.lines().size();
        // 200 ticks outlast a whole run of 46 + 22 + 46 = 114 ticks, so a window still running
        // would have added a trace line.
        for (int i = 0; i < 200; ++i)
            rig.tick();
        EXPECT_EQ (rig.phase().toStdString(), "idle");
        EXPECT_EQ (rig.trace.lines().size(), lines);
    }
}

// A run not kept: the next start puts the flip back before its baseline, and
// closing the window puts it back whether the run is under way or done.
TEST_F (ExperimentTest, TheNextStartAndAClosingWindowPutTheFlipBack)
{
    auto& left = parameter ("polarity.left");
    const auto first = rig.call (R"({"action": "experiment", "kind": "polarity"})");
    ASSERT_TRUE (rig.tickUntil ([&] { return first->has_value(); }));
    // After the run left is flipped from 0 to 1 and stays so while unresolved.
    EXPECT_EQ (left.getValue(), 1.0f);

    const auto second = rig.call (R"({"action": "experiment", "kind": "polarity"})");
    // Starting the next run restores the unresolved flip synchronously, before any tick, so its
    // baseline hears the original polarity.
    EXPECT_EQ (left.getValue(), 0.0f) << "the baseline hears the polarity as it was";
    ASSERT_TRUE (rig.tickUntil ([&] { return second->has_value(); }));
    // The second run flips again; its resolve without keep then restores 0.
    EXPECT_EQ (left.getValue(), 1.0f);
    const auto resolved = rig.call (R"({"action": "experimentResolve"})");
    ASSERT_TRUE (resolved->has_value());
    EXPECT_EQ ((**resolved)["detail"].toString().toStdString(), "Polarity put back.");
    EXPECT_EQ (left.getValue(), 0.0f);

    for (const char* closedIn : { "measuring", "done" })
    {
        SCOPED_TRACE (closedIn);
        // A fresh rig per case on the script's port, so closing its editor leaves rig untouched.
        ExperimentRig closing { script.port() };
        auto& closingLeft = *closing.processor.getParameters().getParameter ("polarity.left");
        const auto reply = closing.call (R"({"action": "experiment", "kind": "polarity"})");
        ASSERT_TRUE (closing.tickUntil ([&] { return closing.phase() == closedIn; }));
        EXPECT_EQ (closingLeft.getValue(), 1.0f);
        // Closing the editor restores the polarity at once, in measuring and in done alike.
        closing.closeEditor();
        EXPECT_EQ (closingLeft.getValue(), 0.0f);
    }
}

// A host saves the plug-in's state while the flip is held (Ctrl+S in the
// middle of a run, or before it is resolved): the state reopens with the
// polarity as the producer had it, while the running instance keeps the trial
// until it is resolved.
TEST_F (ExperimentTest, AStateSavedWhileTheFlipIsHeldReopensAsTheProducerHadIt)
{
    for (const char* savedIn : { "settling", "measuring", "done" })
    {
        SCOPED_TRACE (savedIn);
        parameter ("polarity.left").setValueNotifyingHost (0.0f);
        parameter ("polarity.right").setValueNotifyingHost (1.0f);
        const auto reply = rig.call (R"({"action": "experiment", "kind": "polarity"})");
        ASSERT_TRUE (rig.tickUntil ([&] { return rig.phase() == savedIn; }));

        juce::MemoryBlock saved;
        // The saved state holds the polarity as it was before the flip, while the live parameters
        // keep their flipped values.
        rig.processor.getStateInformation (saved);
        EXPECT_EQ (parameter ("polarity.left").getValue(), 1.0f) << "the sound keeps the trial";
        EXPECT_EQ (parameter ("polarity.right").getValue(), 0.0f);

        VelorinAudioProcessor reopened;
        // A fresh processor loaded from that state comes up with left straight and right inverted,
        // the values before the run.
        reopened.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (reopened.getParameters().getParameter ("polarity.left")->getValue(), 0.0f);
        EXPECT_EQ (reopened.getParameters().getParameter ("polarity.right")->getValue(), 1.0f);

        // Resolving without keep ends each iteration so the next can start; in done the reply had
        // already come.
        rig.call (R"({"action": "experimentResolve"})");
        ASSERT_TRUE (reply->has_value());
    }

    // Once kept, the flip is the producer's and is saved as it is.
    const auto reply = rig.call (R"({"action": "experiment", "kind": "polarity"})");
    ASSERT_TRUE (rig.tickUntil ([&] { return reply->has_value(); }));
    rig.call (R"({"action": "experimentResolve", "keep": true})");
    juce::MemoryBlock saved;
    rig.processor.getStateInformation (saved);
    VelorinAudioProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (reopened.getParameters().getParameter ("polarity.left")->getValue(), 1.0f);
}

// What the producer (or a state the host restored) set on a polarity
// parameter after the flip is theirs: the put-back leaves it and says so.
TEST_F (ExperimentTest, APolarityChangedSinceTheFlipStaysAsItIs)
{
    enum class Then { resolve, close };
    const struct
    {
        const char* what;
        std::function<void (VelorinAudioProcessor&)> producer; // acts after the flip, left straight and right inverted before it
        Then then;
        float left, right; // after the put-back
        const char* detail;
    } cases[] = {
        { "a click on the left",
          [] (VelorinAudioProcessor& p) { ExperimentChange::setAsUserWould (*p.getParameters().getParameter ("polarity.left"), 0.0f); },
          Then::resolve, 0.0f, 1.0f, "The left polarity was changed since the flip, so it stays as it is; the other one is put back." },
        { "a state the host restored, saved before the run",
          [] (VelorinAudioProcessor& p)
          {
              // A processor with only right inverted gives a state matching the values before the
              // flip; loading it during the flip counts as a restore.
              VelorinAudioProcessor earlier;
              earlier.getParameters().getParameter ("polarity.right")->setValueNotifyingHost (1.0f);
              juce::MemoryBlock state;
              earlier.getStateInformation (state);
              p.setStateInformation (state.getData(), (int) state.getSize());
          },
          Then::resolve, 0.0f, 1.0f, ExperimentChange::restoredDuringFlip },
        { "a click on the right, then the window closed",
          [] (VelorinAudioProcessor& p) { ExperimentChange::setAsUserWould (*p.getParameters().getParameter ("polarity.right"), 1.0f); },
          Then::close, 0.0f, 1.0f, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh rig per case, so each starts from left 0 and right 1 and flips from there.
        ExperimentRig run { script.port() };
        auto& left = *run.processor.getParameters().getParameter ("polarity.left");
        auto& right = *run.processor.getParameters().getParameter ("polarity.right");
        right.setValueNotifyingHost (1.0f);
        const auto reply = run.call (R"({"action": "experiment", "kind": "polarity"})");
        ASSERT_TRUE (run.tickUntil ([&] { return reply->has_value(); }));
        // The flip is held: left is now 1 and right 0.
        ASSERT_EQ (left.getValue(), 1.0f);
        ASSERT_EQ (right.getValue(), 0.0f);

        // The producer acts after the flip and before the put-back.
        c.producer (run.processor);
        if (c.then == Then::close)
        {
            run.closeEditor();
        }
        else
        {
            const auto resolved = run.call (R"({"action": "experimentResolve"})");
            ASSERT_TRUE (resolved->has_value());
            // The resolve still reports ok when a channel is left as the producer set it.
            EXPECT_TRUE ((bool) (**resolved)["ok"]);
            EXPECT_EQ ((**resolved)["detail"].toString().toStdString(), c.detail);
        }
        // Every case expects left 0 and right 1: the changed parameter keeps the producer's value
        // and the other goes back, e.g. the left click set 0 and right is restored to 1.
        EXPECT_EQ (left.getValue(), c.left);
        EXPECT_EQ (right.getValue(), c.right);
    }
}

// A start refused for want of a reference changes nothing: a flip still
// held stays, with its status, and can be resolved.
TEST_F (ExperimentTest, ARefusedStartLeavesAHeldChangeInView)
{
    const auto reply = rig.call (R"({"action": "experiment", "kind": "polarity"})");
    ASSERT_TRUE (rig.tickUntil ([&] { return reply->has_value(); }));
    // Snapshot of the done status while the flip is held.
    const auto done = asJson (rig.experiment.status());

    rig.meters.refActive = 0.0f;
    // Refused because refActive is 0; the reply puts the error beside the held run's phase and
    // detail.
    const auto refused = rig.call (R"({"action": "experiment", "kind": "polarity"})");
    ASSERT_TRUE (refused->has_value());
    EXPECT_EQ ((**refused)["error"].toString().toStdString(), noReference);
    EXPECT_EQ ((**refused)["phase"].toString().toStdString(), "done");
    EXPECT_EQ ((**refused)["detail"].toString().toStdString(), "Polarity flipped on this instance.");
    // The error appears only in the reply; status() is unchanged from the snapshot.
    EXPECT_EQ (asJson (rig.experiment.status()), done);
    EXPECT_EQ (parameter ("polarity.left").getValue(), 1.0f);

    // The held flip can still be resolved after the refusal.
    const auto resolved = rig.call (R"({"action": "experimentResolve"})");
    ASSERT_TRUE (resolved->has_value());
    EXPECT_EQ ((**resolved)["detail"].toString().toStdString(), "Polarity put back.");
    EXPECT_EQ (parameter ("polarity.left").getValue(), 0.0f);
}

TEST_F (ExperimentTest, CutRepliesOfOtherShapesEndInSentences)
{
    // The cut looks up Live's track by this instance name.
    rig.processor.setInstanceName ("Bass");
    // Bass's devices start with an entry that is no object, then an EQ Eight before the Velorin
    // instance.
    const std::string eqBeforeVelorin = R"({"tracks": [{"name": "Bass", "devices": [7, {"name": "EQ Eight"}, {"name": "Velorin", "velorin": true}]}]})";
    const auto noTrack = "No Live track is called \"Bass\". Name this instance after its track first (Live pill, Find my track).";
    const struct
    {
        const char* what;
        std::string tracks, loaded, parameters;
        std::string error;
    } cases[] = {
        { "a result that is no object", "[1, 2]", "", "", noTrack },
        { "lists of other types", R"({"tracks": 7, "master": [1]})", "", "", noTrack },
        { "entries that are no tracks", R"({"tracks": [3, null, {"name": 5}, "Bass"], "master": "Bass"})", "", "", noTrack },
        { "a load that names no device", R"({"tracks": [{"name": "Bass", "devices": {"velorin": true}}]})",
          R"({"device_index": "0"})", "", "Live did not load an EQ Eight." },
        { "parameters that are no list", eqBeforeVelorin, "", R"({"parameters": {"0": 1}})",
          "This EQ Eight has no parameter called 8 Filter On A." },
        { "a parameter without a number", eqBeforeVelorin, "",
          R"({"parameters": [{"name": "8 Filter On A", "value": 0, "min": 0, "max": 1}, {"name": "8 Filter Type A", "value": 3, "min": 0, "max": 7},
              {"name": "8 Frequency A", "value": 12000, "min": 10, "max": 22000}, {"name": "8 Gain A", "value": "0", "min": -15, "max": 15},
              {"name": "8 Resonance A", "value": 0.71, "min": 0.1, "max": 18}]})",
          "This EQ Eight has no parameter called 8 Gain A." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto tracks = AnsweringLive::success (c.tracks), loaded = AnsweringLive::success (c.loaded),
                   parameters = AnsweringLive::success (c.parameters);
        // Captured by value so the answers outlive this iteration's locals; get_tracks and
        // load_device get their own body and every other request type gets the parameters body.
        script.answerWith ([=] (const juce::String& type, const juce::var&)
                           { return type == "get_tracks" ? tracks : type == "load_device" ? loaded : parameters; });

        const auto reply = rig.call (R"({"action": "experiment", "kind": "cut", "hz": 60})");
        // Each case ends in a failed reply while the run is under way; only its error sentence is
        // compared.
        ASSERT_TRUE (rig.tickUntil ([&] { return reply->has_value(); }));
        EXPECT_EQ ((**reply)["error"].toString().toStdString(), c.error);
    }
}

TEST_F (ExperimentTest, TheCutSetsBand8ToABellWhereverItsTypeListsIt)
{
    rig.processor.setInstanceName ("Bass");
    // Builds a band 8 parameter list whose Filter Type entry gets the given items text right after
    // its max.
    const auto parametersWith = [] (const std::string& typeItems)
    {
        return R"({"parameters": [{"name": "8 Filter On A", "value": 0, "min": 0, "max": 1},
            {"name": "8 Filter Type A", "value": 3, "min": 0, "max": 7)" + typeItems + R"(},
            {"name": "8 Frequency A", "value": 12000, "min": 10, "max": 22000}, {"name": "8 Gain A", "value": 0, "min": -15, "max": 15},
            {"name": "8 Resonance A", "value": 0.71, "min": 0.1, "max": 18}]})";
    };
    const struct
    {
        const char* what;
        std::string items;
        // The value expected for Filter Type: the index of "Bell" in items, or 3.0 when items is
        // absent or not a list, the same number the listed type already holds.
        double type;
    } cases[] = {
        { "Bell first", R"(, "items": ["Bell", "Notch"])", 0.0 },
        { "Bell sixth", R"(, "items": ["a", "b", "c", "d", "e", "Bell"])", 5.0 },
        { "no items", "", 3.0 },
        { "items of another shape", R"(, "items": "Bell")", 3.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto tracks = AnsweringLive::success (
            R"({"tracks": [{"name": "Pads", "id": "t1"}, {"name": "Bass", "id": "t2", "devices": [{"name": "EQ Eight", "id": "d3"}]}]})");
        const auto parameters = AnsweringLive::success (parametersWith (c.items));
        // Any other request, the settings included, gets an empty successful object.
        script.answerWith ([=] (const juce::String& type, const juce::var&)
                           { return type == "get_tracks" ? tracks : type == "get_device_parameters" ? parameters : AnsweringLive::success ("{}"); });

        // Counting from here skips the requests earlier cases left on the loopback.
        const auto earlier = script.loopback().requests().size();
        const auto reply = rig.call (R"({"action": "experiment", "kind": "cut", "hz": 60})");
        // By the time settling starts all settings have been sent.
        ASSERT_TRUE (rig.tickUntil ([&] { return rig.phase() == "settling"; }));

        juce::StringArray settings, markedAs;
        const auto requests = script.loopback().requests();
        for (auto request = requests.begin() + (long) earlier; request != requests.end(); ++request)
        {
            const auto parsed = juce::JSON::parse (juce::String (*request));
            if (parsed["type"] != "set_device_parameter")
                continue;
            // Each setting has the script remember the EQ Eight by one id.
            markedAs.addIfNotAlreadyThere (parsed["params"]["mark_id"].toString());
            // The mark id is removed after being collected, so the settings compare without it.
            parsed["params"].getDynamicObject()->removeProperty ("mark_id");
            settings.add (juce::JSON::toString (parsed["params"], true));
        }
        // All five settings carry one and the same mark id.
        ASSERT_EQ (markedAs.size(), 1);
        EXPECT_TRUE (markedAs[0].startsWith ("velorin-")) << markedAs[0];
        // Each aimed at the EQ Eight and its track by the identities Live's answer gave them.
        const auto type = juce::String (c.type, 1);
        const juce::String aimed = R"(, "device_id": "d3", "track_name": "Bass", "track_id": "t2"})";
        // Parameters 0 to 4 follow the list's order: On set to 1.0, Type to the Bell index, then
        // Frequency, Gain and Resonance by display value, 60.0 from hz, -4.0 and 1.5.
        EXPECT_EQ (settings.joinIntoString ("\n").toStdString(),
                   juce::String (R"({"track_index": 1, "device_index": 0, "parameter": 0, "value": 1.0)") + aimed + "\n"
                   + R"({"track_index": 1, "device_index": 0, "parameter": 1, "value": )" + type + aimed + "\n"
                   + R"({"track_index": 1, "device_index": 0, "parameter": 2, "display_value": 60.0)" + aimed + "\n"
                   + R"({"track_index": 1, "device_index": 0, "parameter": 3, "display_value": -4.0)" + aimed + "\n"
                   + R"({"track_index": 1, "device_index": 0, "parameter": 4, "display_value": 1.5)" + aimed);

        // Keeping ends the run, so the next case starts idle.
        rig.call (R"({"action": "experimentResolve", "keep": true})");
        EXPECT_TRUE (reply->has_value());
    }
}

// A script older than the set token (its get_tracks gives none) cannot have a
// put-back aimed at the set the change was made in: the outcome says so.
TEST_F (ExperimentTest, APutBackAgainstAScriptWithoutASetTokenSaysItCannotBeAimedAtTheSet)
{
    rig.processor.setInstanceName ("Bass");
    const auto parameters = AnsweringLive::success (R"({"parameters": [{"name": "8 Filter On A", "value": 0, "min": 0, "max": 1},
        {"name": "8 Filter Type A", "value": 3, "min": 0, "max": 7, "items": ["Bell"]},
        {"name": "8 Frequency A", "value": 12000, "min": 10, "max": 22000}, {"name": "8 Gain A", "value": 0, "min": -15, "max": 15},
        {"name": "8 Resonance A", "value": 0.71, "min": 0.1, "max": 18}]})");
    // The first entry adds nothing to the tracks reply, so get_tracks carries no set_token; the
    // second adds one.
    for (const auto* token : { "", R"(, "set_token": "0123456789abcdef0123456789abcdef")" })
    {
        SCOPED_TRACE (token);
        const auto tracks = AnsweringLive::success (std::string (R"({"tracks": [{"name": "Bass", "devices": [{"name": "EQ Eight"}]}])") + token + "}");
        const auto putBack = AnsweringLive::success (R"({"put_back": ["8 Filter On A", "8 Filter Type A", "8 Frequency A", "8 Gain A",
            "8 Resonance A"], "left": [], "missing": [], "failed": []})");
        script.answerWith ([=] (const juce::String& type, const juce::var&)
                           {
                               return type == "get_tracks" ? tracks : type == "get_device_parameters" ? parameters
                                    : type == "put_back_parameters" ? putBack : AnsweringLive::success (R"({"value": 1})");
                           });
        rig.call (R"({"action": "experiment", "kind": "cut", "hz": 60})");
        ASSERT_TRUE (rig.tickUntil ([&] { return rig.phase() == "settling"; }));
        const auto resolved = rig.call (R"({"action": "experimentResolve", "keep": false})");
        // A put-back that is not kept is answered only after the script's put_back_parameters
        // reply, so the rig ticks until it arrives.
        ASSERT_TRUE (rig.tickUntil ([&] { return resolved->has_value(); }));
        const auto detail = (**resolved)["detail"].toString().toStdString();
        // Only without a token does the detail append the sentence that the put-back could not be
        // aimed at the set.
        EXPECT_EQ (detail, *token == 0 ? std::string ("Band 8 put back as it was. ") + ExperimentChange::notAimedAtTheSet
                                       : std::string ("Band 8 put back as it was."));
    }
}

// The host saves while the flip is held (the state holds the polarity as the
// producer had it), then the producer keeps the flip: nothing but the plug-in
// can tell the host that its state changed since, so it does. Without a save
// in between, the kept flip's own parameter changes told the host already.
TEST_F (ExperimentTest, AFlipKeptAfterASaveTellsTheHostItsStateChanged)
{
    // One rig serves both cases; the first keeps its flip, so the second flips from there.
    for (const bool savedDuringTheFlip : { true, false })
    {
        SCOPED_TRACE (savedDuringTheFlip ? "saved during the flip" : "not saved");
        const auto reply = rig.call (R"({"action": "experiment", "kind": "polarity"})");
        ASSERT_TRUE (rig.tickUntil ([&] { return reply->has_value(); }));
        if (savedDuringTheFlip)
        {
            juce::MemoryBlock saved;
            // This save stores the pre-flip polarity, which keeping the flip then makes out of
            // date.
            rig.processor.getStateInformation (saved);
        }
        // Listening starts after the save, so only the resolve's notifications are logged.
        HostEars ears { rig.processor };
        rig.call (R"({"action": "experimentResolve", "keep": true})");
        // "state changed" is announced only when a save happened during the flip.
        EXPECT_EQ (ears.heard.contains ("state changed"), savedDuringTheFlip) << ears.heard.joinIntoString (", ");
    }
}

// The host restores a state (a preset) while the flip is held, whose
// polarity is the trial's: the restore ends the run with a word, nothing is
// written over it, and the next save stores what was restored.
TEST_F (ExperimentTest, AStateRestoredDuringTheFlipIsTheProducers)
{
    // A preset with both polarities inverted and a changed output gain, saved as a host would keep
    // it.
    VelorinAudioProcessor preset;
    preset.getParameters().getParameter ("polarity.left")->setValueNotifyingHost (1.0f);
    preset.getParameters().getParameter ("polarity.right")->setValueNotifyingHost (1.0f);
    preset.getParameters().getParameter ("output.gain")->setValueNotifyingHost (0.25f);
    juce::MemoryBlock presetState;
    preset.getStateInformation (presetState);

    const auto reply = rig.call (R"({"action": "experiment", "kind": "polarity"})");
    ASSERT_TRUE (rig.tickUntil ([&] { return rig.phase() == "measuring"; }));
    ASSERT_EQ (parameter ("polarity.left").getValue(), 1.0f);
    // Restored during the measuring window, while the flip is held.
    rig.processor.setStateInformation (presetState.getData(), (int) presetState.getSize());
    // The next tick notices the restore and ends the run, answering with phase idle and the
    // restoredDuringFlip error.
    rig.tick();

    ASSERT_TRUE (reply->has_value());
    EXPECT_EQ ((**reply)["phase"].toString(), "idle");
    EXPECT_EQ ((**reply)["error"].toString().toStdString(), ExperimentChange::restoredDuringFlip);
    // The resolve writes nothing over the restored values: both polarities stay at 1.
    const auto resolved = rig.call (R"({"action": "experimentResolve"})");
    ASSERT_TRUE (resolved->has_value());
    EXPECT_EQ (parameter ("polarity.left").getValue(), 1.0f);
    EXPECT_EQ (parameter ("polarity.right").getValue(), 1.0f);

    juce::MemoryBlock saved;
    // The next save stores what was restored, both polarities inverted.
    rig.processor.getStateInformation (saved);
    VelorinAudioProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (reopened.getParameters().getParameter ("polarity.left")->getValue(), 1.0f);
    EXPECT_EQ (reopened.getParameters().getParameter ("polarity.right")->getValue(), 1.0f);
}
