// The cut against the real VelorinLive script in the stand-in of Live (a
// child process, default set): which "EQ Eight" it uses or loads, the band 8
// it sets and puts back, the sentences it fails with, its watchdog through a
// blocked main thread, and a closed editor. What Live ends up with is read
// from the stand-in's dump of the set (Live's own values, which must come back
// exactly) and from the texts Live shows for them. The clock is the test's:
// each 33 ms tick lets Live answer what went out before the next one.
#include "ExperimentRig.h"
#include "StandinHost.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <map>
#include <optional>
#include <sstream>

namespace
{
const char* const bandEightNames[] { "8 Filter On A", "8 Filter Type A", "8 Frequency A", "8 Gain A", "8 Resonance A" };

// The requests' types, one after the other: `types`, the band settings, then `after`.
juce::String asked (std::initializer_list<const char*> types, int bandSettings = 0, std::initializer_list<const char*> after = {})
{
    juce::StringArray list (types.begin(), (int) types.size());
    for (int i = 0; i < bandSettings; ++i)
        list.add ("set_device_parameter");
    for (const char* type : after)
        list.add (type);
    return list.joinIntoString (" ");
}

const std::initializer_list<const char*> putBack { "put_back_parameters" };

int countOf (const juce::String& text, const std::string& part)
{
    int count = 0;
    for (int at = text.indexOf (juce::String (part)); at >= 0; at = text.indexOf (at + 1, juce::String (part)))
        ++count;
    return count;
}

class ExperimentCutTest : public testing::Test
{
protected:
    /// `commandTimeout`: seconds the script waits for Live's main thread; its own default when empty.
    explicit ExperimentCutTest (const std::string& commandTimeout = {}) : host ("fast", "default", 20000, commandTimeout) {}

    void SetUp() override
    {
        ASSERT_TRUE (host.isReady()) << host.startLine();
        untouchedBand = bandEight (trackIn (set(), 1), 1);
    }

    // A change the test left held goes back as the window closes, while this
    // test's Live is there to take it: a put-back kept for later would go to
    // the next test's Live.
    void TearDown() override
    {
        if (rig.bridge != nullptr)
            rig.closeEditor();
        EXPECT_TRUE (pumpUntil ([] { return PendingPutBacks::unanswered() == 0; }));
    }

    juce::var set()
    {
        const auto line = host.control ("dump");
        EXPECT_EQ (line.rfind ("ok ", 0), 0u) << line;
        return juce::JSON::parse (juce::String (line.substr (juce::jmin (line.size(), (size_t) 3))));
    }

    /// The track in the dump: its index among the tracks, -1 the master.
    static juce::var trackIn (const juce::var& set, int index)
    {
        return index == -1 ? set["master"] : LiveReplies::elementsOf (set["tracks"])[index];
    }

    static std::string deviceNames (const juce::var& track)
    {
        juce::StringArray names;
        for (const auto& device : LiveReplies::elementsOf (track["devices"]))
            names.add (device["name"].toString());
        return names.joinIntoString (", ").toStdString();
    }

    /// Band 8 of an EQ Eight in the dump, as Live's own values "on type
    /// frequency gain resonance", to the last digit.
    static std::string bandEight (const juce::var& track, int device)
    {
        const auto parameters = LiveReplies::elementsOf (track["devices"])[device]["parameters"];
        std::ostringstream band;
        band << std::setprecision (17);
        for (const char* name : bandEightNames)
        {
            band << (band.tellp() > 0 ? " " : "");
            if (parameters.hasProperty (name))
                band << (double) parameters[name];
            else
                band << "-"; // taken off the device
        }
        return band.str();
    }

    /// The band as it started, but for parameters no longer on the device.
    bool untouchedButMissing (const std::string& band) const
    {
        const auto now = juce::StringArray::fromTokens (juce::String (band), " ", {});
        const auto before = juce::StringArray::fromTokens (juce::String (untouchedBand), " ", {});
        if (now.size() != before.size())
            return false;
        for (int i = 0; i < now.size(); ++i)
            if (now[i] != "-" && now[i] != before[i])
                return false;
        return true;
    }

    /// Band 8 as Live shows it: "On Bell 60.0 Hz -4.00 dB 1.50".
    std::string bandTexts (int track, int device)
    {
        std::optional<LiveBridge::Result> read;
        rig.bridge->request ("get_device_parameters",
                             juce::JSON::parse ("{\"track_index\": " + juce::String (track) + ", \"device_index\": " + juce::String (device) + "}"),
                             [&read] (const LiveBridge::Result& r) { read = r; }, 6000);
        EXPECT_TRUE (pumpUntil ([&read] { return read.has_value(); }));
        if (! read || ! read->ok)
            return read ? read->error.toStdString() : "no answer";
        juce::StringArray texts;
        for (const char* name : bandEightNames)
            for (const auto& parameter : LiveReplies::elementsOf (read->result["parameters"]))
                if (parameter["name"] == name)
                    texts.add (parameter["display"].toString());
        return texts.joinIntoString (" ").toStdString();
    }

    /// The automation states the dump shows for band 8's parameters: "8 Gain A=2".
    static std::string bandAutomation (const juce::var& track, int device)
    {
        const auto states = LiveReplies::elementsOf (track["devices"])[device]["automation"];
        juce::StringArray shown;
        for (const char* name : bandEightNames)
            if (states.hasProperty (name))
                shown.add (juce::String (name) + "=" + states[name].toString());
        return shown.joinIntoString (", ").toStdString();
    }

    /// The default set as it starts, with the script started anew; the
    /// bridge's connection to the old one is found gone by the first request.
    void freshSet()
    {
        ASSERT_EQ (host.control ("reset").rfind ("ok", 0), 0u);
        reconnect();
    }

    /// Waits until the script started anew answers on the bridge.
    void reconnect()
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            std::optional<LiveBridge::Result> pong;
            rig.bridge->request ("ping", {}, [&pong] (const LiveBridge::Result& r) { pong = r; }, 2000);
            ASSERT_TRUE (pumpUntil ([&pong] { return pong.has_value(); }));
            if (pong->ok)
                return;
        }
        FAIL() << "the script does not answer after its restart";
    }

    /// Once nothing is kept any more, the keeper lets go of the process's
    /// bridge, which goes once no window holds it: the next test's Live gets a
    /// bridge of its own.
    void letTheBridgeGo (std::initializer_list<ExperimentRig*> windows)
    {
        ASSERT_TRUE (pumpUntil ([] { return PendingPutBacks::unanswered() == 0; }, 30000));
        std::weak_ptr<LiveBridge> shared = rig.bridge;
        for (auto* window : windows)
            window->bridge.reset();
        rig.bridge.reset();
        EXPECT_TRUE (pumpUntil ([&shared] { return shared.expired(); }));
    }

    /// A finished cut at 60 Hz on Bass, in `window`.
    void cutBass (ExperimentRig& window)
    {
        const auto done = cut (window, "Bass", 60);
        ASSERT_EQ (done["phase"].toString(), "done") << done["error"].toString();
    }

    /// The bridge's log once the keeper of put-backs holds nothing any more.
    juce::String logOnceSettled()
    {
        EXPECT_TRUE (pumpUntil ([] { return PendingPutBacks::unanswered() == 0; }, 30000));
        return rig.bridge->getLog().joinIntoString ("\n");
    }

    /// Starts a cut for an instance called `name` and ticks until it is answered.
    juce::var cut (const char* name, double hz) { return cut (rig, name, hz); }

    /// The same on a window of the test's own.
    static juce::var cut (ExperimentRig& on, const char* name, double hz)
    {
        on.processor.setInstanceName (name);
        on.meters.refLowSum = -3.0f;
        const auto reply = on.call ("{\"action\": \"experiment\", \"kind\": \"cut\", \"hz\": " + juce::String (hz).toStdString() + "}");
        EXPECT_TRUE (on.tickUntil ([&] { on.meters.refLowSum = on.phase() == "measuring" ? -1.0f : -3.0f; return reply->has_value(); }));
        return reply->value_or (juce::var());
    }

    StandinHost host;
    ExperimentRig rig { host.port() };
    std::string untouchedBand; // band 8 of every EQ Eight of the set as it starts
};
} // namespace

TEST_F (ExperimentCutTest, UsesAnEqualiserBeforeThisInstanceAndPutsItsBandBack)
{
    const struct
    {
        const char* what;
        const char* name;
        double hz;
        int track;
        const char* devicesAfter;
        int eq;
        std::string band;
        const char* detail;
        const char* putBack;
        int untouched = -1; // the position of an EQ Eight the cut must leave alone
    } cases[] = {
        { "the one before the plug-in", "Bass", 250, 1, "Operator, EQ Eight, VELORIN x64", 1, "On Bell 250.0 Hz -4.00 dB 1.50",
          "Band 8 of the EQ Eight on Bass: bell, -4 dB at 250 Hz.", "Band 8 put back as it was." },
        { "a new one when the only one sits after the plug-in", "Kick", 99.5, 0, "Drum Rack, EQ Eight, Velorin, EQ Eight", 1,
          "On Bell 99.5 Hz -4.00 dB 1.50", "Added an EQ Eight before Velorin on Kick; band 8: bell, -4 dB at 100 Hz.",
          "Band 8 put back. The EQ Eight that was added stays on the track, switched off in that band.", 3 },
        { "any one on a track without the plug-in, the frequency at the lowest it shows", "Vocal", 5, 3,
          "EQ Eight, Compressor, My analyser", 0, "On Bell 10.0 Hz -4.00 dB 1.50",
          "Band 8 of the EQ Eight on Vocal: bell, -4 dB at 5 Hz.", "Band 8 put back as it was." },
    };

    // Kick's only EQ Eight goes after the plug-in, loaded by the script itself.
    std::optional<LiveBridge::Result> loaded;
    rig.bridge->request ("load_device", juce::JSON::parse (R"({"track_index": 0})"), [&] (const auto& r) { loaded = r; }, 8000);
    ASSERT_TRUE (pumpUntil ([&] { return loaded.has_value(); }));
    ASSERT_TRUE (loaded->ok) << loaded->error;
    ASSERT_EQ (deviceNames (trackIn (set(), 0)), "Drum Rack, Velorin, EQ Eight");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto reply = cut (c.name, c.hz);
        EXPECT_EQ (reply["phase"].toString().toStdString(), "done") << reply["error"].toString();
        EXPECT_EQ (reply["detail"].toString().toStdString(), c.detail);
        EXPECT_EQ (rig.lastTraceLine().toStdString(), "experiment cut done: -3.0 -> -1.0 dB. " + juce::String (c.detail));

        auto live = trackIn (set(), c.track);
        EXPECT_EQ (deviceNames (live), c.devicesAfter);
        EXPECT_EQ (bandTexts (c.track, c.eq), c.band);
        if (c.untouched >= 0)
        {
            EXPECT_EQ (bandEight (live, c.untouched), untouchedBand);
        }

        // Answered once Live has taken the band back.
        const auto resolved = rig.call (R"({"action": "experimentResolve"})");
        EXPECT_FALSE (resolved->has_value());
        rig.settle();
        ASSERT_TRUE (resolved->has_value());
        EXPECT_TRUE ((bool) (**resolved)["ok"]);
        EXPECT_EQ ((**resolved)["detail"].toString().toStdString(), c.putBack);
        live = trackIn (set(), c.track);
        EXPECT_EQ (deviceNames (live), c.devicesAfter);
        EXPECT_EQ (bandEight (live, c.eq), untouchedBand);
    }
}

TEST_F (ExperimentCutTest, FailsWithASentenceAndLeavesNoBandChanged)
{
    const struct
    {
        const char* what;
        const char* control; // steers the stand-in first; "" for nothing
        const char* name;
        int track;
        const char* devicesAfter;
        const char* error;
        juce::String asked; // the requests' types
        const char* detail;
    } cases[] = {
        { "no track has the instance's name", "", "Nobody", 0, "Drum Rack, Velorin",
          "No Live track is called \"Nobody\". Name this instance after its track first (Live pill, Find my track).", asked ({ "get_tracks" }), "" },
        // A Live without the insert mode puts a loaded device at the end of the chain.
        { "the new EQ Eight lands after the plug-in: it is taken off again", "without_insert_mode", "Main", -1,
          "Velorin Master, Limiter",
          "The new EQ Eight landed after Velorin, where this instance cannot hear it, so it was taken off again. "
          "Put an EQ Eight before Velorin on Main and try again.",
          asked ({ "get_tracks", "load_device", "delete_device" }), "" },
        { "band 8 lacks a parameter", "remove_parameter 3 0 8 Gain A", "Vocal", 3, "EQ Eight, Compressor, My analyser",
          "This EQ Eight has no parameter called 8 Gain A.", asked ({ "get_tracks", "get_device_parameters" }),
          "Band 8 of the EQ Eight on Vocal: bell, -4 dB at 120 Hz." },
        // The refused setting changed nothing, so it is the one not sent back.
        { "a band setting fails after others went out: the band goes back", "disable_parameter 1 1 8 Resonance A", "Bass", 1,
          "Operator, EQ Eight, VELORIN x64", "Parameter is disabled: 8 Resonance A",
          asked ({ "get_tracks", "get_device_parameters" }, 5, putBack),
          "Band 8 put back as it was." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (*c.control != 0)
        {
            ASSERT_EQ (host.control (c.control), "ok");
        }
        rig.types.clear();

        const auto reply = cut (c.name, 120);
        EXPECT_EQ (reply["phase"].toString().toStdString(), "idle");
        EXPECT_FALSE ((bool) reply["ok"]);
        EXPECT_EQ (reply["error"].toString().toStdString(), c.error);
        EXPECT_EQ (reply["detail"].toString().toStdString(), c.detail);
        EXPECT_EQ (rig.lastTraceLine().toStdString(), "experiment cut failed: " + juce::String (c.error));
        rig.settle();
        EXPECT_EQ (rig.types.joinIntoString (" ").toStdString(), c.asked);

        const auto live = trackIn (set(), c.track);
        EXPECT_EQ (deviceNames (live), c.devicesAfter);
        const auto& devices = LiveReplies::elementsOf (live["devices"]);
        for (int device = 0; device < devices.size(); ++device)
            if (devices[device]["name"] == "EQ Eight")
            {
                EXPECT_TRUE (untouchedButMissing (bandEight (live, device))) << bandEight (live, device);
            }
    }
}

TEST_F (ExperimentCutTest, AClosedEditorHearsNothingMore)
{
    rig.processor.setInstanceName ("Bass");
    const auto reply = rig.call (R"({"action": "experiment", "kind": "cut", "hz": 60})");
    while (rig.types.isEmpty())
    {
        rig.clock.advance (33);
        rig.experiment.tick (rig.meters);
    }

    rig.open.reset();
    rig.settle();
    EXPECT_FALSE (reply->has_value());
    EXPECT_EQ (rig.types.joinIntoString (" ").toStdString(), "get_tracks");
    EXPECT_EQ (bandEight (trackIn (set(), 1), 1), untouchedBand);
}

// A resolve without keep, wherever the run stands, leaves band 8 as it was;
// it answers once Live has confirmed that.
TEST_F (ExperimentCutTest, ResolvingWithoutKeepAtEachPhaseLeavesTheBandAsItWas)
{
    const struct
    {
        const char* phase;
        bool settingsInFlight; // resolved while Live holds the band settings
        const char* detail;
    } cases[] = {
        { "baseline", false, "" },
        { "applying", true, "Band 8 put back as it was." },
        { "settling", false, "Band 8 put back as it was." },
        { "measuring", false, "Band 8 put back as it was." },
        { "done", false, "Band 8 put back as it was." },
    };
    rig.processor.setInstanceName ("Bass");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.phase);
        bool held = false;
        rig.beforeSending = [&] (const juce::String& type)
        {
            if (c.settingsInFlight && ! held && type == "set_device_parameter")
                held = host.control ("block 0.3") == "ok";
        };
        const auto reply = rig.call (R"({"action": "experiment", "kind": "cut", "hz": 60})");
        if (c.settingsInFlight)
        {
            for (int i = 0; i < 400 && ! held; ++i)
            {
                rig.clock.advance (33);
                rig.experiment.tick (rig.meters);
                pumpUntil ([&] { return held || *rig.delivered == *rig.sent; });
            }
            ASSERT_TRUE (held);
        }
        else
        {
            ASSERT_TRUE (rig.tickUntil ([&] { return rig.phase() == c.phase; }));
        }
        EXPECT_EQ (rig.phase().toStdString(), c.phase);

        const auto resolved = rig.call (R"({"action": "experimentResolve"})");
        rig.settle();
        ASSERT_TRUE (resolved->has_value());
        ASSERT_TRUE (reply->has_value());
        EXPECT_TRUE ((bool) (**resolved)["ok"] || juce::String (c.phase) != "done");
        EXPECT_EQ ((**resolved)["phase"].toString().toStdString(), "idle");
        EXPECT_EQ ((**resolved)["detail"].toString().toStdString(), c.detail);
        EXPECT_EQ (bandEight (trackIn (set(), 1), 1), untouchedBand);
        rig.beforeSending = nullptr;
    }
}

// Closing the window ends the run as "put back", under way or finished:
// the put-back leaves after the editor has gone, and also when the window was
// the last one and its bridge is let go at once.
TEST_F (ExperimentCutTest, ClosingTheWindowAfterTheChangePutsTheBandBack)
{
    const struct
    {
        const char* what;
        const char* closedIn;
        bool lastWindow;
    } cases[] = {
        { "while measuring", "measuring", false },
        { "after a run nobody resolved", "done", false },
        { "the last window, while settling", "settling", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ExperimentRig closing { host.port() };
        closing.processor.setInstanceName ("Bass");
        const auto reply = closing.call (R"({"action": "experiment", "kind": "cut", "hz": 60})");
        ASSERT_TRUE (closing.tickUntil ([&] { return closing.phase() == c.closedIn; }));
        EXPECT_EQ (bandTexts (1, 1), "On Bell 60.0 Hz -4.00 dB 1.50");

        closing.closeEditor();
        if (c.lastWindow)
        {
            closing.bridge.reset();
            rig.bridge.reset();
        }
        closing.settle();
        EXPECT_EQ (bandEight (trackIn (set(), 1), 1), untouchedBand);
        EXPECT_EQ (closing.types.joinIntoString (" "), asked ({ "get_tracks", "get_device_parameters" }, 5, putBack));
    }
}

// A second start while the first run's cut is still in the set puts that cut
// back before its baseline, so the second run saves the band as the producer
// had it, and putting the second one back restores that.
TEST_F (ExperimentCutTest, ASecondStartPutsTheFirstCutBackFirst)
{
    const auto first = cut ("Bass", 250);
    ASSERT_EQ (first["phase"].toString(), "done");
    EXPECT_EQ (bandTexts (1, 1), "On Bell 250.0 Hz -4.00 dB 1.50");

    rig.meters.refLowSum = -3.0f;
    const auto second = rig.call (R"({"action": "experiment", "kind": "cut", "hz": 120})");
    rig.settle();
    EXPECT_EQ (bandEight (trackIn (set(), 1), 1), untouchedBand) << "the baseline hears the band as it was";
    ASSERT_TRUE (rig.tickUntil ([&] { return second->has_value(); }));
    EXPECT_EQ ((**second)["phase"].toString().toStdString(), "done") << (**second)["error"].toString();
    EXPECT_EQ (bandTexts (1, 1), "On Bell 120.0 Hz -4.00 dB 1.50");

    const auto resolved = rig.call (R"({"action": "experimentResolve"})");
    rig.settle();
    ASSERT_TRUE (resolved->has_value());
    EXPECT_EQ ((**resolved)["detail"].toString().toStdString(), "Band 8 put back as it was.");
    EXPECT_EQ (bandEight (trackIn (set(), 1), 1), untouchedBand);
}

// Setting a parameter that follows its automation overrides it in Live; the
// put-back lets it follow its automation again, and leaves the others alone.
TEST_F (ExperimentCutTest, APutBackLetsTheBandFollowItsAutomationAgain)
{
    ASSERT_EQ (host.control ("automate 1 1 8 Gain A"), "ok");
    const auto done = cut ("Bass", 60);
    ASSERT_EQ (done["phase"].toString(), "done");
    EXPECT_EQ (bandAutomation (trackIn (set(), 1), 1), "8 Gain A=2");

    const auto resolved = rig.call (R"({"action": "experimentResolve"})");
    rig.settle();
    ASSERT_TRUE (resolved->has_value());
    EXPECT_EQ ((**resolved)["detail"].toString().toStdString(), "Band 8 put back as it was.");
    EXPECT_EQ (bandAutomation (trackIn (set(), 1), 1), "8 Gain A=1");
    EXPECT_EQ (bandEight (trackIn (set(), 1), 1), untouchedBand);
}

TEST_F (ExperimentCutTest, ALateAnswerOfAnEndedRunLeavesTheNextRunAlone)
{
    // Live holds the first run's request for the tracks past the run's limit.
    rig.processor.setInstanceName ("Bass");
    bool held = false;
    rig.beforeSending = [&] (const juce::String&)
    {
        if (! held)
            held = host.control ("block 1") == "ok";
    };
    const auto untilAsked = [this] (int requests)
    {
        while (rig.types.size() < requests)
        {
            rig.clock.advance (33);
            rig.experiment.tick (rig.meters);
        }
    };
    const auto first = rig.call (R"({"action": "experiment", "kind": "cut", "hz": 60})");
    untilAsked (1);
    rig.clock.advance (Experiment::applyLimitMs + 1);
    rig.experiment.tick (rig.meters);
    ASSERT_TRUE (first->has_value());

    // The next run asks for the tracks before the first run's answer is in:
    // that answer must not pass for its own.
    const auto second = rig.call (R"({"action": "experiment", "kind": "cut", "hz": 60})");
    untilAsked (2);
    ASSERT_TRUE (rig.tickUntil ([&] { return second->has_value(); }));
    EXPECT_EQ ((**second)["phase"].toString().toStdString(), "done") << (**second)["error"].toString();
    EXPECT_EQ (rig.types.joinIntoString (" "), asked ({ "get_tracks", "get_tracks", "get_device_parameters" }, 5));
}

// Live's main thread runs each step as late as the script lets it (one
// command's whole wait): the run goes on, and ends with Live's answers.
TEST_F (ExperimentCutTest, EachStepMayTakeAsLongAsOneCommandMayWait)
{
    rig.processor.setInstanceName ("Bass");
    rig.meters.refLowSum = -3.0f;
    const auto reply = rig.call (R"({"action": "experiment", "kind": "cut", "hz": 60})");
    for (int i = 0; i < 400 && rig.phase() != "applying"; ++i) // Live's answers wait
    {
        rig.clock.advance (33);
        rig.experiment.tick (rig.meters);
    }
    ASSERT_EQ (rig.phase().toStdString(), "applying");
    for (int step = 0; step < 3; ++step)
    {
        rig.clock.advance (LiveBridge::liveCommandTimeoutMs);
        rig.experiment.tick (rig.meters);
        ASSERT_EQ (rig.phase().toStdString(), "applying") << (reply->has_value() ? (**reply)["error"].toString() : "");
        const auto sent = rig.types.size();
        ASSERT_TRUE (pumpUntil ([&] { return rig.types.size() > sent || rig.phase() != "applying"; }));
    }
    ASSERT_TRUE (rig.tickUntil ([&] { rig.meters.refLowSum = rig.phase() == "measuring" ? -1.0f : -3.0f; return reply->has_value(); }));
    EXPECT_EQ ((**reply)["phase"].toString().toStdString(), "done") << (**reply)["error"].toString();
}

class ExperimentWatchdogTest : public ExperimentCutTest
{
protected:
    // Live's main thread is held longer than the script waits for it, so the
    // script answers with its own time-out, after the run has ended.
    ExperimentWatchdogTest() : ExperimentCutTest ("0.5") {}

    /// A cut on Bass whose put-back is kept after its window closed, backing
    /// off while Live was busy; then the producer names the track
    /// `trackNameThen` (and the instance with it) and keeps a cut at 120 Hz
    /// made there by a later window.
    void keepALaterCutWhileAPutBackIsKept (const char* trackNameThen);
};

TEST_F (ExperimentWatchdogTest, EndsARunThatLiveHoldsUpAndPutsBackWhatWentOut)
{
    const struct
    {
        const char* what;
        const char* holdAt; // Live's main thread is held from this request on
        juce::String asked;
        const char* detail;
    } cases[] = {
        { "held while the track is looked up", "get_tracks", asked ({ "get_tracks" }), "" },
        { "held while band 8 is set", "set_device_parameter", asked ({ "get_tracks", "get_device_parameters" }, 5, putBack),
          "Band 8 put back as it was." },
    };
    rig.processor.setInstanceName ("Bass");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rig.types.clear();
        bool held = false;
        rig.beforeSending = [&] (const juce::String& type)
        {
            if (! held && type == c.holdAt)
                held = host.control ("block 1") == "ok";
        };

        // Live answers after each tick until it is held; then the clock runs on.
        const auto reply = rig.call (R"({"action": "experiment", "kind": "cut", "hz": 60})");
        for (int i = 0; i < 400 && ! held; ++i)
        {
            rig.clock.advance (33);
            rig.experiment.tick (rig.meters);
            pumpUntil ([&] { return held || *rig.delivered == *rig.sent; });
        }
        ASSERT_TRUE (held);
        EXPECT_EQ (rig.phase().toStdString(), "applying");
        rig.clock.advance (Experiment::applyLimitMs + 1);
        rig.experiment.tick (rig.meters);

        // Answered once the put-back of what went out is confirmed.
        rig.settle();
        ASSERT_TRUE (reply->has_value());
        EXPECT_EQ ((**reply)["phase"].toString().toStdString(), "idle");
        EXPECT_EQ ((**reply)["error"].toString().toStdString(), "Live did not apply the change in time.");
        EXPECT_EQ ((**reply)["detail"].toString().toStdString(), c.detail);

        // Live's late answers, the script's time-outs among them, change nothing.
        EXPECT_EQ (juce::JSON::toString (rig.experiment.status()), juce::JSON::toString (**reply));
        EXPECT_EQ (rig.types.joinIntoString (" ").toStdString(), c.asked);
        EXPECT_EQ (bandEight (trackIn (set(), 1), 1), untouchedBand);
        rig.beforeSending = nullptr;
    }
}

// Live's main thread is held past the script's time-out while the band goes
// back: the resolve says so, the band stays cut, and a later resolve, with
// Live free again, puts it back.
TEST_F (ExperimentWatchdogTest, APutBackLiveDidNotTakeIsReportedAndCanBeRetried)
{
    const auto done = cut ("Bass", 60);
    ASSERT_EQ (done["phase"].toString(), "done");

    ASSERT_EQ (host.control ("block 3"), "ok");
    const auto failed = rig.call (R"({"action": "experimentResolve"})");
    rig.settle();
    ASSERT_TRUE (failed->has_value());
    const std::string couldNot = "Band 8 could not be put back: Live did not answer in time (a dialog open in Live blocks its scripts)";
    EXPECT_FALSE ((bool) (**failed)["ok"]);
    EXPECT_EQ ((**failed)["error"].toString().toStdString(), couldNot);
    EXPECT_EQ ((**failed)["detail"].toString().toStdString(), couldNot);
    EXPECT_EQ (juce::JSON::toString (rig.experiment.status()), juce::JSON::toString (**failed));
    EXPECT_EQ (rig.lastTraceLine().toStdString(),
               "experiment cut put-back failed: Live did not answer in time (a dialog open in Live blocks its scripts)");

    // The script cancelled the put-back it answered with its time-out (the
    // dump waits for the main thread to be free again).
    set();
    EXPECT_EQ (bandTexts (1, 1), "On Bell 60.0 Hz -4.00 dB 1.50");

    const auto retried = rig.call (R"({"action": "experimentResolve"})");
    rig.settle();
    ASSERT_TRUE (retried->has_value());
    EXPECT_TRUE ((bool) (**retried)["ok"]);
    EXPECT_EQ ((**retried)["detail"].toString().toStdString(), "Band 8 put back as it was.");
    EXPECT_EQ (bandEight (trackIn (set(), 1), 1), untouchedBand);
}

// The producer goes on working in Live while a cut waits to be resolved: the
// put-back finds the EQ Eight the cut changed where it now is, writes only
// what still holds what the cut wrote, and changes nothing anywhere else. The
// window closing puts back the same way.
TEST_F (ExperimentCutTest, APutBackFindsTheBandWhereTheProducerLeftItAndKeepsTheirChanges)
{
    const struct
    {
        const char* what;
        const char* control; // what the producer does after the cut
        bool closeWindow;    // else a resolve without keep
        int track, eq;       // where the cut's EQ Eight is then
        const char* detail;
        const char* gainAfter; // band 8's gain in Live's own value; empty: as it was
    } cases[] = {
        { "an EQ Eight inserted before the cut one", "insert_device 1 0 EQ Eight", false, 1, 2, "Band 8 put back as it was.", "" },
        { "a track deleted above, then a resolve", "delete_track 0", false, 0, 1, "Band 8 put back as it was.", "" },
        { "a track deleted above, then the window closed", "delete_track 0", true, 0, 1, "", "" },
        { "band 8's gain turned by hand", "set_parameter 1 1 0.25 8 Gain A", false, 1, 1,
          "8 Gain A was changed in Live since the cut, so it stays as it is. The rest of band 8 is back as it was.", "0.25" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        freshSet();
        ExperimentRig run { host.port() };
        const auto done = cut (run, "Bass", 60);
        ASSERT_EQ (done["phase"].toString(), "done") << done["error"].toString();

        ASSERT_EQ (host.control (c.control), "ok");
        auto before = set();
        auto others = LiveReplies::elementsOf (before["tracks"]);
        others.remove (c.track); // every other track must stay as the producer left it

        if (c.closeWindow)
        {
            run.closeEditor();
            run.settle();
        }
        else
        {
            const auto resolved = run.call (R"({"action": "experimentResolve"})");
            run.settle();
            ASSERT_TRUE (resolved->has_value());
            EXPECT_TRUE ((bool) (**resolved)["ok"]) << (**resolved)["error"].toString();
            EXPECT_EQ ((**resolved)["detail"].toString().toStdString(), c.detail);
        }

        auto after = set();
        auto band = untouchedBand;
        if (*c.gainAfter != 0)
        {
            auto values = juce::StringArray::fromTokens (juce::String (band), " ", {});
            values.set (3, c.gainAfter);
            band = values.joinIntoString (" ").toStdString();
        }
        EXPECT_EQ (bandEight (trackIn (after, c.track), c.eq), band);
        auto othersAfter = LiveReplies::elementsOf (after["tracks"]);
        othersAfter.remove (c.track);
        EXPECT_EQ (juce::JSON::toString (others), juce::JSON::toString (othersAfter));
        if (c.eq == 2)
        {
            EXPECT_EQ (bandEight (trackIn (after, c.track), 0), bandEight (trackIn (before, c.track), 0))
                << "the producer's new EQ Eight is theirs";
        }
    }
}

// Where the cut's EQ Eight cannot be found, or holds nothing of the cut any
// more, or Live has reloaded the script (maybe with another set) since,
// nothing is written and the answer says why; there is nothing left to try
// again.
TEST_F (ExperimentCutTest, APutBackThatCannotTellTheDeviceChangesNothing)
{
    const struct
    {
        const char* what;
        std::vector<const char*> controls;
        bool ok;
        const char* detail;
    } cases[] = {
        { "the track is gone", { "delete_track 1" }, false,
          "Band 8 was not put back: Bass was deleted in Live meanwhile; nothing was put back" },
        { "every band parameter turned by hand",
          { "set_parameter 1 1 0 8 Filter On A", "set_parameter 1 1 1 8 Filter Type A", "set_parameter 1 1 0.1 8 Frequency A",
            "set_parameter 1 1 0.2 8 Gain A", "set_parameter 1 1 0.3 8 Resonance A" }, true,
          "8 Filter Type A, 8 Frequency A, 8 Gain A and 8 Resonance A were changed in Live since the cut, "
          "so they stay as they are. The rest of band 8 is back as it was." },
        { "Live reloaded the script", { "restart" }, false,
          "Band 8 was not put back: Live has opened another set, or reloaded VelorinLive, since this was asked; nothing was changed" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        freshSet();
        ExperimentRig run { host.port() };
        const auto done = cut (run, "Bass", 60);
        ASSERT_EQ (done["phase"].toString(), "done") << done["error"].toString();

        for (const char* control : c.controls)
            ASSERT_EQ (host.control (control).rfind ("ok", 0), 0u);
        if (juce::String (c.controls.front()) == "restart")
            reconnect();
        const auto before = juce::JSON::toString (set());
        const auto resolved = run.call (R"({"action": "experimentResolve"})");
        run.settle();
        ASSERT_TRUE (resolved->has_value());
        EXPECT_EQ ((bool) (**resolved)["ok"], c.ok);
        EXPECT_EQ ((**resolved)["detail"].toString().toStdString(), c.detail);
        EXPECT_EQ (juce::JSON::toString (set()), before);

        // Nothing is held to try again when the window closes.
        run.types.clear();
        run.closeEditor();
        EXPECT_TRUE (run.types.isEmpty()) << run.types.joinIntoString (" ");
    }
}

// The run ends while Live is still loading the EQ Eight the cut asked for:
// once Live has loaded it, it is taken off again, and the answer says so.
TEST_F (ExperimentCutTest, AnEqualiserStillLoadingWhenTheRunEndsIsTakenOffAgain)
{
    const struct
    {
        const char* what;
        const char* ending; // "resolve", "close" or "limit"
        bool withoutInsertMode; // Live puts the new device after the plug-in
        const char* detail;
    } cases[] = {
        { "resolved", "resolve", false, "The EQ Eight the experiment was adding to Kick was taken off again." },
        { "the window closed", "close", false, "" },
        { "the run's time limit", "limit", false, "The EQ Eight the experiment was adding to Kick was taken off again." },
        { "resolved, on a Live without the insert mode", "resolve", true,
          "The EQ Eight the experiment was adding to Kick was taken off again." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        freshSet();
        if (c.withoutInsertMode)
        {
            ASSERT_EQ (host.control ("without_insert_mode"), "ok");
        }
        ExperimentRig run { host.port() };
        run.processor.setInstanceName ("Kick");
        bool held = false;
        run.beforeSending = [&] (const juce::String& type)
        {
            if (! held && type == "load_device")
                held = host.control ("block 0.5") == "ok";
        };
        const auto reply = run.call (R"({"action": "experiment", "kind": "cut", "hz": 60})");
        for (int i = 0; i < 400 && ! held; ++i)
        {
            run.clock.advance (33);
            run.experiment.tick (run.meters);
            pumpUntil ([&] { return held || *run.delivered == *run.sent; });
        }
        ASSERT_TRUE (held);

        std::shared_ptr<std::optional<juce::var>> resolved;
        if (juce::String (c.ending) == "resolve")
        {
            resolved = run.call (R"({"action": "experimentResolve"})");
        }
        else if (juce::String (c.ending) == "close")
        {
            run.closeEditor();
        }
        else
        {
            run.clock.advance (Experiment::applyLimitMs + 1);
            run.experiment.tick (run.meters);
        }
        run.settle();

        if (resolved != nullptr)
        {
            ASSERT_TRUE (resolved->has_value());
            EXPECT_EQ ((**resolved)["detail"].toString().toStdString(), c.detail);
            EXPECT_EQ ((**resolved)["error"].toString().toStdString(), "");
        }
        if (juce::String (c.ending) == "limit")
        {
            ASSERT_TRUE (reply->has_value());
            EXPECT_EQ ((**reply)["error"].toString().toStdString(), "Live did not apply the change in time.");
            EXPECT_EQ ((**reply)["detail"].toString().toStdString(), c.detail);
        }
        EXPECT_EQ (deviceNames (trackIn (set(), 0)), "Drum Rack, Velorin");
        run.beforeSending = nullptr;
    }
}

// Live's main thread is held for longer than the bridge used to wait but
// less than the script waits for it: Live puts the band back late, and the
// answer says so instead of reading it as a failure.
TEST_F (ExperimentCutTest, APutBackLiveTakesLateIsAnsweredAsPutBack)
{
    const auto done = cut ("Bass", 60);
    ASSERT_EQ (done["phase"].toString(), "done");

    ASSERT_EQ (host.control ("block 6.5"), "ok");
    const auto resolved = rig.call (R"({"action": "experimentResolve"})");
    ASSERT_TRUE (pumpUntil ([&] { return resolved->has_value(); }, 15000));
    EXPECT_TRUE ((bool) (**resolved)["ok"]) << (**resolved)["error"].toString();
    EXPECT_EQ ((**resolved)["detail"].toString().toStdString(), "Band 8 put back as it was.");
    EXPECT_EQ (bandEight (trackIn (set(), 1), 1), untouchedBand);
}

// The last window closes while Live is busy past the script's wait: the
// put-back is kept and sent again until Live takes it, and the bridge's log
// says both. Closing waits for nothing.
TEST_F (ExperimentWatchdogTest, APutBackLiveCouldNotTakeAtCloseIsSentAgain)
{
    ExperimentRig closing { host.port() };
    cutBass (closing);

    ASSERT_EQ (host.control ("block 2.5"), "ok");
    const auto start = juce::Time::getMillisecondCounter();
    closing.closeEditor();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u) << "closing waited for Live";

    ASSERT_TRUE (pumpUntil ([] { return PendingPutBacks::unanswered() == 0; }, 20000));
    EXPECT_EQ (bandEight (trackIn (set(), 1), 1), untouchedBand);
    const auto log = rig.bridge->getLog().joinIntoString ("\n");
    EXPECT_TRUE (log.contains ("Kept the put-back of band 8 on Bass, which Live did not confirm")) << log;
    EXPECT_TRUE (log.contains ("Live took the put-back of band 8 on Bass, sent again")) << log;

    // Nothing is kept any more, so the bridge goes once no window holds it:
    // the next test's Live gets a bridge of its own.
    std::weak_ptr<LiveBridge> shared = rig.bridge;
    closing.bridge.reset();
    rig.bridge.reset();
    EXPECT_TRUE (pumpUntil ([&shared] { return shared.expired(); }));
}

// The producer duplicates the EQ Eight the cut changed and turns the
// original's gain: the original is put back but for that gain, and the copy,
// which is theirs, keeps the band as it was copied.
TEST_F (ExperimentCutTest, APutBackGoesToTheEqualiserTheCutChangedAndNotToACopy)
{
    ASSERT_EQ (cut ("Bass", 60)["phase"].toString(), "done");
    ASSERT_EQ (host.control ("duplicate_device 1 1"), "ok");
    ASSERT_EQ (host.control ("set_parameter 1 1 0.6 8 Gain A"), "ok");

    const auto resolved = rig.call (R"({"action": "experimentResolve"})");
    rig.settle();
    ASSERT_TRUE (resolved->has_value());
    EXPECT_EQ ((**resolved)["detail"].toString().toStdString(),
               "8 Gain A was changed in Live since the cut, so it stays as it is. The rest of band 8 is back as it was.");
    EXPECT_EQ (bandTexts (1, 2), "On Bell 60.0 Hz -4.00 dB 1.50");
    const auto original = juce::StringArray::fromTokens (juce::String (bandEight (trackIn (set(), 1), 1)), " ", {});
    const auto untouched = juce::StringArray::fromTokens (juce::String (untouchedBand), " ", {});
    for (int i : { 0, 1, 2, 4 })
        EXPECT_EQ (original[i], untouched[i]) << bandEightNames[i];
    EXPECT_EQ (original[3], "0.59999999999999998");
}

// The run's EQ Eight landed where this instance cannot hear it, and the
// producer works on it (or deletes it) before it is taken off: an EQ Eight
// they changed stays, and one they deleted leaves the set as it was; each
// answer says so.
TEST_F (ExperimentCutTest, AnAddedEqualiserTheProducerWorkedOnIsLeftAlone)
{
    const struct
    {
        const char* what;
        const char* producer; // "set_parameter" or "delete_device", on the new EQ Eight
        const char* devicesAfter;
        const char* error;
    } cases[] = {
        { "its band turned", "set_parameter", "Velorin Master, Limiter, EQ Eight",
          "The new EQ Eight landed after Velorin, where this instance cannot hear it. The EQ Eight the experiment was adding "
          "to Main was changed in Live since it came, so it stays on the track as you left it." },
        { "deleted", "delete_device", "Velorin Master, Limiter",
          "The new EQ Eight landed after Velorin, where this instance cannot hear it. The EQ Eight the experiment was adding "
          "to Main is no longer on it: it was deleted or moved in Live meanwhile, so nothing was taken off." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        freshSet();
        ASSERT_EQ (host.control ("without_insert_mode"), "ok");
        ExperimentRig run { host.port() };
        run.beforeSending = [&] (const juce::String& type)
        {
            if (type != "delete_device")
                return;
            const auto position = std::to_string (LiveReplies::elementsOf (trackIn (set(), -1)["devices"]).size() - 1);
            const auto line = juce::String (c.producer) == "delete_device" ? "delete_device -1 " + position
                                                                            : "set_parameter -1 " + position + " 0.8 8 Gain A";
            EXPECT_EQ (host.control (line), "ok");
        };
        const auto reply = cut (run, "Main", 60);
        EXPECT_EQ (reply["error"].toString().toStdString(), c.error);
        EXPECT_EQ (deviceNames (trackIn (set(), -1)), c.devicesAfter);
        run.beforeSending = nullptr;
    }
}

// The window closes right after a resolve without keep, while Live is too
// busy to take the put-back: the put-back on its way is the keeper's, which
// sends it again once Live is free.
TEST_F (ExperimentWatchdogTest, APutBackOnItsWayAsTheWindowClosesStillReachesLive)
{
    ExperimentRig closing { host.port() };
    cutBass (closing);

    ASSERT_EQ (host.control ("block 1.5"), "ok");
    closing.call (R"({"action": "experimentResolve"})");
    closing.closeEditor();

    const auto log = logOnceSettled();
    EXPECT_TRUE (log.contains ("Live took the put-back of band 8 on Bass, sent again")) << log;
    EXPECT_EQ (bandEight (trackIn (set(), 1), 1), untouchedBand);
    letTheBridgeGo ({ &closing });
}

// A put-back kept after its window closed belongs to the set it was made in:
// once Live has opened another set, it is dropped with a line in the log, and
// that set's band 8, switched on by the producer, stays on.
TEST_F (ExperimentWatchdogTest, AKeptPutBackNeverWritesIntoAnotherSet)
{
    ExperimentRig closing { host.port() };
    cutBass (closing);

    ASSERT_EQ (host.control ("block 1"), "ok");
    closing.closeEditor();
    ASSERT_EQ (host.control ("reset").rfind ("ok", 0), 0u); // runs once Live is free: another set, the script anew
    ASSERT_EQ (host.control ("set_parameter 1 1 1 8 Filter On A"), "ok");
    const auto switchedOn = bandEight (trackIn (set(), 1), 1);

    const auto log = logOnceSettled();
    EXPECT_TRUE (log.contains ("Live refused the put-back of band 8 on Bass, sent again: Live has opened another set")) << log;
    EXPECT_EQ (bandEight (trackIn (set(), 1), 1), switchedOn);
    letTheBridgeGo ({ &closing });
}

void ExperimentWatchdogTest::keepALaterCutWhileAPutBackIsKept (const char* trackNameThen)
{
    ExperimentRig closing { host.port() };
    cutBass (closing);

    // Live is busy as the window closes: the put-back fails twice (the second
    // try a second after the first failed), and waits to go again (two
    // seconds after the second failed) when Live is free.
    ASSERT_EQ (host.control ("block 3.5"), "ok");
    closing.closeEditor();
    ASSERT_TRUE (pumpUntil ([this]
    {
        const auto log = rig.bridge->getLog();
        return std::count_if (log.begin(), log.end(), [] (const juce::String& line) { return line.contains ("put_back_parameters failed"); }) >= 2;
    }));
    set(); // Live is free again
    ASSERT_EQ (host.control ("rename_track 1 " + std::string (trackNameThen)), "ok");

    // The window opens again on the track (the instance the same, the
    // experiment new) and cuts at 120 Hz, its ticks waiting only for its own
    // requests.
    closing.processor.setInstanceName ("Closed"); // names are unique in a process
    ExperimentRig later { host.port() };
    later.processor.setInstanceName (trackNameThen);
    const auto reply = later.call (R"({"action": "experiment", "kind": "cut", "hz": 120})");
    for (int i = 0; i < 1000 && ! reply->has_value(); ++i)
    {
        later.clock.advance (33);
        later.experiment.tick (later.meters);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        ASSERT_TRUE (pumpUntil ([&] { return *later.delivered == *later.sent; }));
    }
    ASSERT_TRUE (reply->has_value());
    ASSERT_EQ ((**reply)["phase"].toString(), "done") << (**reply)["error"].toString();
    EXPECT_EQ ((**reply)["detail"].toString(), "Band 8 of the EQ Eight on " + juce::String (trackNameThen) + ": bell, -4 dB at 120 Hz.");
    later.call (R"({"action": "experimentResolve", "keep": true})");

    ASSERT_TRUE (pumpUntil ([] { return PendingPutBacks::unanswered() == 0; }, 30000));
    EXPECT_EQ (bandTexts (1, 1), "On Bell 120.0 Hz -4.00 dB 1.50");
    later.closeEditor();
    letTheBridgeGo ({ &closing, &later });
}

// A put-back kept after its window closed, backing off while Live was busy,
// is the first thing to settle on its track: a later run there (another
// window) sends it at once and waits for it before its baseline, so it never
// undoes the later cut the producer keeps.
TEST_F (ExperimentWatchdogTest, AKeptPutBackSettlesBeforeALaterRunOnItsTrack)
{
    keepALaterCutWhileAPutBackIsKept ("Bass");
}

// The same once the producer has renamed the track: the kept put-back is
// still on that very track, so the later run there waits for it all the same.
TEST_F (ExperimentWatchdogTest, AKeptPutBackSettlesBeforeALaterRunOnItsRenamedTrack)
{
    keepALaterCutWhileAPutBackIsKept ("Bass 2");
}

// Live adds nothing to a frozen track, and says nothing: the run fails with
// the load's own sentence, and the producer's EQ Eight after the plug-in is
// never taken for the new one, nor taken off.
TEST_F (ExperimentCutTest, ALoadThatAddsNothingTakesNoDeviceOfTheProducersOff)
{
    ASSERT_EQ (host.control ("insert_device 0 2 EQ Eight"), "ok");
    ASSERT_EQ (host.control ("freeze 0"), "ok");
    rig.types.clear();

    const auto reply = cut ("Kick", 120);
    EXPECT_FALSE ((bool) reply["ok"]);
    EXPECT_EQ (reply["error"].toString().toStdString(), "Live added no EQ Eight to Kick; nothing was loaded");
    rig.settle();
    EXPECT_EQ (rig.types.joinIntoString (" ").toStdString(), "get_tracks load_device");
    EXPECT_EQ (deviceNames (trackIn (set(), 0)), "Drum Rack, Velorin, EQ Eight");
}

// The producer resolves without keep, then keeps while Live is too busy to
// have answered the put-back: a put-back on its way cannot be called back, so
// the keep is refused and says so. Once Live has not taken the put-back, the
// cut is held again, a keep keeps it, and nothing undoes it later.
TEST_F (ExperimentWatchdogTest, AKeepWhileAPutBackIsOnItsWayIsRefused)
{
    cutBass (rig);
    const auto cutBand = bandEight (trackIn (set(), 1), 1);

    ASSERT_EQ (host.control ("block 1.5"), "ok");
    const auto undone = rig.call (R"({"action": "experimentResolve"})");
    const auto refused = rig.call (R"({"action": "experimentResolve", "keep": true})");
    ASSERT_TRUE (refused->has_value());
    EXPECT_EQ ((**refused)["error"].toString().toStdString(),
               "The put-back of band 8 on Bass is on its way to Live and cannot be called back, so nothing was kept; "
               "keep the cut again if Live does not take the put-back.");
    rig.settle();
    ASSERT_TRUE (undone->has_value());
    EXPECT_FALSE ((bool) (**undone)["ok"]);
    EXPECT_EQ (bandEight (trackIn (set(), 1), 1), cutBand);

    const auto kept = rig.call (R"({"action": "experimentResolve", "keep": true})");
    ASSERT_TRUE (kept->has_value());
    EXPECT_EQ ((**kept)["error"].toString().toStdString(), "");
    rig.types.clear();
    rig.closeEditor();
    rig.settle();
    EXPECT_TRUE (rig.types.isEmpty()) << rig.types.joinIntoString (" ");
    EXPECT_EQ (bandEight (trackIn (set(), 1), 1), cutBand);
}

// A run under way is resolved without keep, and the next run starts before
// Live has answered the put-back: the resolve answers with its own run's
// outcome, and the next run keeps its status and is answered when it ends.
TEST_F (ExperimentCutTest, AResolveAnsweredAfterTheNextStartAnswersItsOwnRun)
{
    rig.processor.setInstanceName ("Bass");
    const auto first = rig.call (R"({"action": "experiment", "kind": "cut", "hz": 60})");
    ASSERT_TRUE (rig.tickUntil ([&] { return rig.phase() == "measuring"; }));

    ASSERT_EQ (host.control ("block 0.5"), "ok");
    const auto resolved = rig.call (R"({"action": "experimentResolve"})");
    const auto second = rig.call (R"({"action": "experiment", "kind": "cut", "hz": 120})");
    EXPECT_TRUE (first->has_value());
    ASSERT_TRUE (rig.tickUntil ([&] { return second->has_value(); }));

    ASSERT_TRUE (resolved->has_value());
    EXPECT_EQ ((**resolved)["detail"].toString().toStdString(), "Band 8 put back as it was.");
    EXPECT_EQ ((double) (**resolved)["hz"], 60.0);
    EXPECT_EQ ((**second)["phase"].toString().toStdString(), "done") << (**second)["error"].toString();
    EXPECT_EQ ((**second)["detail"].toString().toStdString(), "Band 8 of the EQ Eight on Bass: bell, -4 dB at 120 Hz.");
    EXPECT_EQ (bandTexts (1, 1), "On Bell 120.0 Hz -4.00 dB 1.50");
}

// Live takes a put-back but cannot write one setting back (the producer
// disabled it): the answer, or the bridge's log once the window has closed,
// names that setting, which stays as the cut set it; the rest goes back.
TEST_F (ExperimentWatchdogTest, ASettingLiveCouldNotWriteBackIsNamed)
{
    const std::string stays = "8 Gain A (Parameter is disabled: 8 Gain A)";
    const std::string logged = ", but could not write back " + stays + ", which stays as the change left it";
    const struct
    {
        const char* what;
        bool resolveFirst;
        const char* block; // Live is busy for this long as the window closes; "" for not
        std::string line;  // in the bridge's log once the window has closed
    } cases[] = {
        { "resolved, then the window closed", true, "", "Live took the put-back of band 8 on Bass" + logged },
        { "the window closed", false, "", "Live took the put-back of band 8 on Bass" + logged },
        { "the window closed while Live was busy", false, "1", "Live took the put-back of band 8 on Bass, sent again" + logged },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        freshSet();
        ExperimentRig run { host.port() };
        cutBass (run);
        auto band = juce::StringArray::fromTokens (juce::String (untouchedBand), " ", {});
        band.set (3, juce::StringArray::fromTokens (juce::String (bandEight (trackIn (set(), 1), 1)), " ", {})[3]);
        ASSERT_EQ (host.control ("disable_parameter 1 1 8 Gain A"), "ok");
        const auto before = countOf (rig.bridge->getLog().joinIntoString ("\n"), c.line);

        if (c.resolveFirst)
        {
            const auto resolved = run.call (R"({"action": "experimentResolve"})");
            run.settle();
            ASSERT_TRUE (resolved->has_value());
            EXPECT_FALSE ((bool) (**resolved)["ok"]);
            EXPECT_EQ ((**resolved)["detail"].toString().toStdString(),
                       stays + " could not be put back, so it stays as the cut set it. The rest of band 8 is back as it was.");
        }
        if (*c.block != 0)
        {
            ASSERT_EQ (host.control ("block " + std::string (c.block)), "ok");
        }
        run.closeEditor();
        const auto log = logOnceSettled();
        EXPECT_EQ (countOf (log, c.line), before + 1) << log;
        EXPECT_EQ (bandEight (trackIn (set(), 1), 1), band.joinIntoString (" ").toStdString());
    }
    letTheBridgeGo ({});
}

// The producer moves, inserts or deletes tracks while the cut runs: every
// request of the run reaches the track (and EQ Eight) it started on, or is
// refused once that track is gone, and no other track is touched.
TEST_F (ExperimentCutTest, TheCutStaysOnItsTrackWhileTracksMoveUnderIt)
{
    const struct
    {
        const char* what;
        const char* name;
        const char* before;  // the request the producer acts before
        const char* control; // what they do
        const char* error;   // the run's; empty when it is done
        const char* chain;   // the track's devices after the run
        const char* resolved;
    } cases[] = {
        { "Kick moved below Bass before the load", "Kick", "load_device", "move_track 0 1", "",
          "Drum Rack, EQ Eight, Velorin", "Band 8 put back. The EQ Eight that was added stays on the track, switched off in that band." },
        { "Kick deleted before the load", "Kick", "load_device", "delete_track 0",
          "Kick was deleted in Live meanwhile; nothing was loaded", nullptr, "" },
        { "the Drum Rack before Velorin deleted before the load", "Kick", "load_device", "delete_device 0 0", "",
          "EQ Eight, Velorin", "Band 8 put back. The EQ Eight that was added stays on the track, switched off in that band." },
        { "Bass moved above Kick before band 8 is read", "Bass", "get_device_parameters", "move_track 1 0", "",
          "Operator, EQ Eight, VELORIN x64", "Band 8 put back as it was." },
        { "a track inserted above Bass before band 8 is set", "Bass", "set_device_parameter", "insert_track 0 Fresh", "",
          "Operator, EQ Eight, VELORIN x64", "Band 8 put back as it was." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        freshSet();
        const auto chains = [this]
        {
            std::map<juce::String, std::string> byName;
            const auto live = set();
            for (const auto& track : LiveReplies::elementsOf (live["tracks"]))
                byName[track["name"].toString()] = deviceNames (track);
            return byName;
        };
        auto others = chains();
        others.erase (c.name);
        ExperimentRig run { host.port() };
        bool done = false;
        run.beforeSending = [&] (const juce::String& type)
        {
            if (! done && type == c.before)
                done = host.control (c.control) == "ok";
        };

        const auto reply = cut (run, c.name, 60);
        ASSERT_TRUE (done);
        EXPECT_EQ (reply["error"].toString().toStdString(), c.error);
        auto after = chains();
        if (c.chain != nullptr)
        {
            EXPECT_EQ (after[c.name], c.chain);
            const auto live = set();
            const auto& tracks = LiveReplies::elementsOf (live["tracks"]);
            for (int t = 0; t < tracks.size(); ++t)
                if (tracks[t]["name"] == c.name)
                {
                    const auto& devices = LiveReplies::elementsOf (tracks[t]["devices"]);
                    for (int eq = 0; eq < devices.size(); ++eq)
                        if (devices[eq]["name"] == "EQ Eight")
                        {
                            EXPECT_EQ (bandTexts (t, eq), "On Bell 60.0 Hz -4.00 dB 1.50");
                        }
                }
        }
        for (const auto& [name, chain] : others)
            EXPECT_EQ (after[name], chain) << name;

        const auto resolved = run.call (R"({"action": "experimentResolve"})");
        run.settle();
        ASSERT_TRUE (resolved->has_value());
        EXPECT_EQ ((**resolved)["detail"].toString().toStdString(), c.resolved);
        run.beforeSending = nullptr;
    }
}
