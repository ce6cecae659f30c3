// Reference capture on a real engine and a fake clock, stepped by the real
// spectrum push: time captures, names, what a finished capture stores and
// sets, Live-driven captures over the real bridge (a scripted loopback Live
// for the loop query's answers, the stand-in of Live with the real script
// for the transport commands), and a request that must not change the
// capture that runs.
#include "AnsweringLive.h"
#include "CaptureRig.h"
#include "StandinHost.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

namespace
{
juce::var storedSnapshot (CaptureRig& rig, const juce::String& name)
{
    return juce::JSON::parse (rig.store.fileFor (name).loadFileAsString());
}

/// The stand-in's set: {"is_playing", "current_song_time", ...}.
juce::var songOf (StandinHost& live)
{
    const auto line = live.control ("dump");
    return line.rfind ("ok ", 0) == 0 ? juce::JSON::parse (juce::String (line.substr (3))) : juce::var();
}

/// Waits for the answer to a request queued behind everything asked so far:
/// the bridge carries requests first in first out, so those have been
/// carried out and logged.
void roundTrip (LiveBridge& bridge)
{
    auto answered = std::make_shared<bool> (false);
    bridge.request ("ping", {}, [answered] (const LiveBridge::Result&) { *answered = true; }, 10000);
    ASSERT_TRUE (pumpUntil ([&] { return *answered; }));
}

/// The stop_playback requests the bridge has carried out or failed.
int stopsIn (const LiveBridge& bridge)
{
    int stops = 0;
    for (const auto& line : bridge.getLog())
        stops += line.substring (9).startsWith ("stop_playback ") ? 1 : 0;
    return stops;
}

/// Waits until the stand-in's song shows the transport the bridge asked for.
bool songReaches (StandinHost& live, double beats, bool playing)
{
    return pumpUntil ([&]
                      {
                          const auto song = songOf (live);
                          return (bool) song["is_playing"] == playing && std::abs ((double) song["current_song_time"] - beats) < 1e-9;
                      }, 10000);
}

TEST (ReferenceCapture, TimeCapturesLastTheirClampedLengthAndSayWhatTheyTook)
{
    CaptureRig rig;
    rig.clock.counterMs = 0xFFFFFFFFu - 1500; // the first capture runs across the counter's wrap
    rig.push();
    const struct
    {
        juce::var seconds;
        juce::uint32 lengthMs;
        const char* source;
    } cases[] = {
        { 1, 2000, "2 s of what was playing" },
        { 500, 120000, "120 s of what was playing" },
        { 30, 30000, "30 s of what was playing" },
        { {}, 10000, "10 s of what was playing" }, // no "seconds" after 30: the default again
        { 2.6, 2600, "3 s of what was playing" },
        { -4, 2000, "2 s of what was playing" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.source);
        auto argument = object ({ { "name", "Take" } });
        if (! c.seconds.isVoid())
            argument.getDynamicObject()->setProperty ("seconds", c.seconds);
        EXPECT_EQ (rig.call ("velorinSnapshotCapture", argument), juce::var (true));

        rig.push(); // starts
        EXPECT_TRUE ((bool) rig.state()["capturing"]);
        EXPECT_EQ (rig.state()["source"].toString(), c.source);
        rig.push (c.lengthMs / 2);
        EXPECT_NEAR ((double) rig.state()["progress"], 0.5, 1e-9);
        rig.push (c.lengthMs - c.lengthMs / 2 - 1);
        EXPECT_TRUE ((bool) rig.state()["capturing"]);
        rig.push (1);
        EXPECT_FALSE ((bool) rig.state()["capturing"]);
        EXPECT_EQ (storedSnapshot (rig, "Take")["source"].toString(), c.source);
    }
}

// A name the file name cannot keep a character of counts as none; one whose
// characters take more bytes than a file name holds keeps them in full, its
// file name is cut shorter.
TEST (ReferenceCapture, ANameThatLeavesNoFileNameTakesTheLocalTime)
{
    const auto keys = juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9"), 64);
    const struct
    {
        juce::var name;
        juce::String expected;
    } cases[] = {
        { {}, "Reference 14:05" },
        { "   ", "Reference 14:05" },
        { "???", "Reference 14:05" },
        { " ?:* ", "Reference 14:05" },
        { "..", "Reference 14:05" },
        { "  Kick bus ", "Kick bus" },
        { keys, keys },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        CaptureRig rig;
        rig.push();
        auto argument = object ({ { "seconds", 2 } });
        if (! c.name.isVoid())
            argument.getDynamicObject()->setProperty ("name", c.name);
        rig.call ("velorinSnapshotCapture", argument);
        rig.push();
        EXPECT_EQ (rig.state()["name"].toString(), c.expected);
        rig.push (2000);
        EXPECT_EQ (rig.host.processor->getReferenceSnapshot(), c.expected);
        EXPECT_TRUE (rig.store.fileFor (c.expected).existsAsFile());
    }
}

// The request was answered long before; the status the spectrum event
// carries and the trace tell whether the capture was saved.
TEST (ReferenceCapture, ACaptureThatCannotBeSavedSaysSo)
{
    CaptureRig rig;
    const auto blocker = rig.store.folder(); // a file where the snapshots folder goes
    ASSERT_TRUE (write (blocker, "in the way"));
    const auto lastTraceLine = [&rig] { return rig.trace.lines().empty() ? juce::String() : rig.trace.lines().back().substring (9); };
    const auto take = [&rig]
    {
        EXPECT_EQ (rig.call ("velorinSnapshotCapture", object ({ { "seconds", 2 }, { "name", "Take" } })), juce::var (true));
        rig.push();
        EXPECT_EQ (rig.state()["error"].toString(), "") << "a capture that starts clears the last one's failure";
        return rig.push (2000);
    };

    const auto failed = take();
    const auto error = "Could not save " + rig.store.fileFor ("Take").getFullPathName() + ": Not a directory";
    EXPECT_FALSE ((bool) failed["snapshot"]["capturing"]);
    EXPECT_EQ (failed["snapshot"]["error"].toString(), error);
    EXPECT_EQ (rig.state()["error"].toString(), error);
    EXPECT_EQ (lastTraceLine(), "snapshot capture not saved: " + error);
    EXPECT_EQ (rig.host.processor->getReferenceSnapshot(), "");

    ASSERT_TRUE (blocker.deleteFile());
    const auto saved = take();
    EXPECT_EQ (saved["snapshot"]["error"].toString(), "");
    EXPECT_EQ (lastTraceLine(), "snapshot capture saved: Take");
    EXPECT_EQ (rig.host.processor->getReferenceSnapshot(), "Take");
}

TEST (ReferenceCapture, SilenceStoresTheFloorAndATakeStoresItsAverages)
{
    CaptureRig rig;
    rig.play (500, 0);
    rig.push();
    rig.call ("velorinSnapshotCapture", object ({ { "seconds", 2 }, { "name", "Quiet" } }));
    for (int i = 0; i < 4; ++i)
        rig.push (700);
    const auto quiet = storedSnapshot (rig, "Quiet");
    EXPECT_EQ ((double) quiet["lufsS"], -140.0); // 10 log10 (1e-14): no short-term loudness above -90
    EXPECT_EQ ((int) quiet["block"], 8192);
    EXPECT_EQ ((double) quiet["sampleRate"], 48000.0);
    EXPECT_EQ (quiet["created"].toString(), rig.clock.localTime.toISO8601 (true));

    // A 1 kHz tone: its bin stands far above the rest, left and right alike.
    rig.call ("velorinSnapshotCapture", object ({ { "seconds", 2 }, { "name", "Tone" } }));
    for (int i = 0; i < 4; ++i)
    {
        rig.play (700, 1000.0);
        rig.push (700);
    }
    const auto tone = storedSnapshot (rig, "Tone");
    const auto spectrum = floatsOf (tone["spectrum"]), left = floatsOf (tone["spaceL"]);
    ASSERT_EQ (spectrum.size(), 4097u);
    ASSERT_EQ (left.size(), 4097u);
    const auto toneBin = (size_t) std::lround (1000.0 * 8192 / 48000);
    EXPECT_GT (spectrum[toneBin], spectrum[2000] + 40);
    EXPECT_GT (left[toneBin], left[2000] + 40);
    EXPECT_GT ((double) tone["lufsS"], -30.0);
    EXPECT_NEAR ((double) tone["peak"], 0.5, 0.01);
}

TEST (ReferenceCapture, AFinishedCaptureBecomesTheReferenceAndIsReadAgainUnderTheSameName)
{
    CaptureRig rig;
    rig.spectrum.setAnalyser (object ({ { "overlaySnapshots", juce::Array<juce::var> { "Mix" } } }));
    rig.host.processor->setReferencePeer ("Other");

    const auto takeAt = [&rig] (double hz)
    {
        rig.call ("velorinSnapshotCapture", object ({ { "seconds", 2 }, { "name", "Mix" } }));
        for (int i = 0; i < 4; ++i)
        {
            rig.play (700, hz);
            rig.push (700);
        }
        rig.spectrum.setAnalyser (object ({})); // traces due at the next push
        const auto frame = rig.push();
        return std::pair (floatsOf (frame["ref"]), floatsOf (frame["snapshotTraces"][0]["avg"]));
    };

    const auto [lowRef, lowTrace] = takeAt (200.0);
    EXPECT_EQ (rig.host.processor->getReferenceSnapshot(), "Mix");
    EXPECT_EQ (rig.host.processor->getReferencePeer(), "");
    EXPECT_EQ (rig.state()["active"].toString(), "Mix");
    const auto [highRef, highTrace] = takeAt (5000.0);

    const auto bin = [] (double hz) { return (size_t) std::lround (hz * 8192 / 48000); };
    ASSERT_GT (highRef.size(), bin (5000));
    ASSERT_EQ (highTrace.size(), highRef.size());
    EXPECT_GT (lowRef[bin (200)], lowRef[bin (5000)] + 30);
    EXPECT_GT (highRef[bin (5000)], highRef[bin (200)] + 30) << "the reference curve is the old capture's";
    EXPECT_GT (highTrace[bin (5000)], highTrace[bin (200)] + 30) << "the overlay trace is the old capture's";
}

TEST (ReferenceCapture, ARequestWaitingForLiveLeavesTheRunningCaptureAlone)
{
    AnsweringLive live; // holds the loop query until the test answers it
    CaptureRig rig;
    rig.share.bridge().setPort (live.port());
    rig.push();
    rig.call ("velorinSnapshotCapture", object ({ { "seconds", 4 }, { "name", "First" } }));
    rig.push();

    std::optional<juce::var> loopReply;
    rig.functions.table()[6].function ({ object ({ { "loop", true }, { "name", "Second" } }) },
                                       [&] (juce::var r) { loopReply = r; });
    ASSERT_TRUE (pumpUntil ([&] { return live.types().contains ("get_session_info"); }));
    for (int i = 0; i < 3; ++i)
    {
        rig.push (1000);
        const auto state = rig.state();
        EXPECT_EQ (state["name"].toString(), "First");
        EXPECT_EQ (state["source"].toString(), "4 s of what was playing");
        EXPECT_FALSE ((bool) state["waiting"]);
        EXPECT_NEAR ((double) state["progress"], (i + 1) / 4.0, 1e-9);
    }
    rig.push (1000);
    EXPECT_FALSE ((bool) rig.state()["capturing"]);
    EXPECT_EQ (storedSnapshot (rig, "First")["source"].toString(), "4 s of what was playing");
    EXPECT_FALSE (loopReply.has_value());

    live.answerWith ([] (const juce::String& type, const juce::var&)
                     { return type == "get_session_info" ? AnsweringLive::success (R"({"loop_start": 8, "loop_length": 4})")
                                                         : AnsweringLive::success ("{}"); });
    ASSERT_TRUE (pumpUntil ([&] { return loopReply.has_value(); }));
    EXPECT_EQ (*loopReply, juce::var (true));
    rig.push();
    EXPECT_EQ (rig.state()["name"].toString(), "Second");
    EXPECT_EQ (rig.state()["source"].toString(), "Live loop");
    EXPECT_TRUE ((bool) rig.state()["waiting"]);
}

TEST (ReferenceCapture, LoopQueriesThatStartNothing)
{
    const struct
    {
        std::string answer;
        juce::var reply;
    } cases[] = {
        { AnsweringLive::success (R"({"loop": true, "loop_start": 16, "loop_length": 0})"), "Live has no loop set." },
        { AnsweringLive::success (R"({"loop_start": 4, "loop_length": -2})"), "Live has no loop set." },
        { AnsweringLive::failure ("Song is not ready"), "Song is not ready" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reply.toString());
        AnsweringLive live ([&c] (const juce::String&, const juce::var&) { return c.answer; });
        CaptureRig rig;
        rig.share.bridge().setPort (live.port());
        rig.push();
        EXPECT_EQ (rig.call ("velorinSnapshotCapture", object ({ { "loop", true } })), c.reply);
        rig.push();
        EXPECT_FALSE ((bool) rig.state()["capturing"]);
        EXPECT_EQ (live.types(), juce::StringArray ("get_session_info"));
    }
}

//==============================================================================
// Against the stand-in of Live running the real script; the host transport
// that the processor sees is scripted by the test, as Live's playback would move it.
struct LiveDrivenCapture : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (live.isReady()) << live.startLine();
        rig.share.bridge().setPort (live.port());
        rig.push();
    }

    StandinHost live { "fast" };
    CaptureRig rig;
};

TEST_F (LiveDrivenCapture, BarsAreWholeBarsOfTheHostsTimeSignature)
{
    const struct
    {
        int num, den;
        juce::var fromBar, toBar;
        double start, end;
        const char* source;
    } cases[] = {
        { 4, 4, 5, 8, 16, 32, "Live bars 5 to 8" },
        { 6, 8, 5, 8, 12, 24, "Live bars 5 to 8" },
        { 4, 4, 5, 3, 16, 20, "Live bars 5 to 5" },
        { 3, 4, 0, 1.9, 0, 3, "Live bars 1 to 1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.num * 100 + c.den);
        rig.transportAt (0, false, c.num, c.den);
        ASSERT_EQ (rig.call ("velorinSnapshotCapture", object ({ { "fromBar", c.fromBar }, { "toBar", c.toBar } })),
                   juce::var (true));
        EXPECT_TRUE (songReaches (live, c.start, true));
        rig.push();
        EXPECT_EQ (rig.state()["source"].toString(), c.source);
        EXPECT_TRUE ((bool) rig.state()["waiting"]);

        // The end: the last bar's end beat stops Live and saves.
        rig.transportAt (c.start);
        rig.push();
        EXPECT_FALSE ((bool) rig.state()["waiting"]);
        rig.transportAt (c.end - 0.01);
        rig.push();
        EXPECT_TRUE ((bool) rig.state()["capturing"]);
        rig.transportAt (c.end);
        rig.push();
        EXPECT_FALSE ((bool) rig.state()["capturing"]);
        EXPECT_TRUE (songReaches (live, c.start, false)) << "no stop_playback";
        EXPECT_EQ (storedSnapshot (rig, "Reference 14:05")["source"].toString(), c.source);
    }
}

TEST_F (LiveDrivenCapture, AStartJustBeforeTheRangeCountsAndProgressFollowsTheBeats)
{
    rig.call ("velorinSnapshotCapture", object ({ { "fromBar", 5 }, { "toBar", 8 }, { "name", "Verse" } }));
    ASSERT_TRUE (songReaches (live, 16, true));

    const struct
    {
        double ppq;
        bool playing, waiting, capturing;
        double progress;
    } steps[] = {
        { 0, true, true, true, 0 },        // Live has not jumped yet
        { 15.9, true, true, true, 0 },     // more than 0.05 beat early
        { 15.97, false, true, true, 0 },   // in range but stopped
        { 15.97, true, false, true, 0 },   // started: 0.03 beat early counts
        { 20, true, false, true, 0.25 },
        { 28, true, false, true, 0.75 },
        { 30, false, false, false, 0 },    // Live stopped: saved with what it took
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.ppq);
        rig.transportAt (s.ppq, s.playing);
        rig.push (5000);
        const auto state = rig.state();
        EXPECT_EQ ((bool) state["waiting"], s.waiting);
        EXPECT_EQ ((bool) state["capturing"], s.capturing);
        EXPECT_NEAR ((double) state["progress"], s.progress, 1e-9);
    }
    EXPECT_EQ (rig.host.processor->getReferenceSnapshot(), "Verse");
    EXPECT_EQ (storedSnapshot (rig, "Verse")["source"].toString(), "Live bars 5 to 8");
}

TEST_F (LiveDrivenCapture, WithoutAStartWithin20SecondsTheCaptureIsDroppedSilentlyAndLiveStopped)
{
    rig.call ("velorinSnapshotCapture", object ({ { "fromBar", 2 }, { "toBar", 2 }, { "name", "Never" } }));
    ASSERT_TRUE (songReaches (live, 4, true));
    rig.push();
    rig.push (20000);
    EXPECT_TRUE ((bool) rig.state()["waiting"]);
    rig.push (1);
    EXPECT_FALSE ((bool) rig.state()["capturing"]);
    EXPECT_FALSE (rig.store.fileFor ("Never").exists());
    EXPECT_EQ (rig.host.processor->getReferenceSnapshot(), "");
    // The playback asked for the capture goes with it.
    EXPECT_TRUE (songReaches (live, 4, false)) << "Live was left playing";
}

// Live plays from the start only once it has jumped there: a jump Live
// refuses starts nothing, and the capture ends saying why.
TEST (ReferenceCapture, AJumpLiveRefusesStartsNothingAndSaysSo)
{
    AnsweringLive live ([] (const juce::String&, const juce::var&) { return AnsweringLive::failure ("Song is not ready"); });
    CaptureRig rig;
    rig.share.bridge().setPort (live.port());
    rig.push();
    EXPECT_EQ (rig.call ("velorinSnapshotCapture", object ({ { "fromBar", 2 }, { "toBar", 2 } })), juce::var (true));
    ASSERT_TRUE (pumpUntil ([&] { return rig.state()["error"].toString().isNotEmpty(); }));
    rig.push();
    EXPECT_FALSE ((bool) rig.state()["capturing"]);
    EXPECT_EQ (rig.state()["error"].toString(), "Live did not jump to the start: Song is not ready");
    // A round trip on the same bridge: a start would have gone out before it.
    bool answered = false;
    rig.share.bridge().request ("ping", {}, [&answered] (const LiveBridge::Result&) { answered = true; }, 5000);
    ASSERT_TRUE (pumpUntil ([&] { return answered; }));
    EXPECT_EQ (live.types(), juce::StringArray ({ "set_song_time", "ping" }));
}

TEST_F (LiveDrivenCapture, TheLoopComesFromLive)
{
    // The stand-in's set loops 8 beats from beat 16.
    EXPECT_EQ (rig.call ("velorinSnapshotCapture", object ({ { "loop", true }, { "name", "Hook" } })), juce::var (true));
    EXPECT_TRUE (songReaches (live, 16, true));
    for (double ppq : { 16.0, 20.0, 24.0 })
    {
        rig.transportAt (ppq);
        rig.push();
    }
    EXPECT_TRUE (songReaches (live, 16, false));
    EXPECT_EQ (storedSnapshot (rig, "Hook")["source"].toString(), "Live loop");
}

// Live-driven captures that end in each way there is, once on a Live that was
// stopped when the capture asked (the playback is the capture's: one stop) and
// once on Live the producer had playing (none). Bars 5 to 8 in 4/4: beats 16 to 32.
TEST (LiveDrivenCaptureEnding, StopsTheCapturesOwnPlaybackOnceAndNeverTheProducers)
{
    StandinHost live { "fast" };
    ASSERT_TRUE (live.isReady()) << live.startLine();

    using Rig = std::optional<CaptureRig>;
    const auto reachStart = [] (Rig& rig)
    {
        rig->transportAt (16);
        rig->push();
        ASSERT_FALSE ((bool) rig->state()["waiting"]);
    };
    const auto takeSeconds = [] (Rig& rig)
    {
        ASSERT_EQ (rig->call ("velorinSnapshotCapture", object ({ { "seconds", 2 } })), juce::var (true));
        rig->push();
        EXPECT_EQ (rig->state()["source"].toString(), "2 s of what was playing");
    };
    const struct
    {
        const char* ending;
        std::function<void (Rig&)> end;
    } endings[] = {
        { "finished at its end", [&] (Rig& rig)
          {
              reachStart (rig);
              rig->transportAt (32);
              rig->push();
              EXPECT_TRUE (rig->store.fileFor ("Take").existsAsFile());
          } },
        // Looping Live never reports the range's end: it goes from just before
        // the loop's end (beat 24) back to its start.
        { "finished when Live's loop took it back", [&] (Rig& rig)
          {
              reachStart (rig);
              for (const double ppq : { 23.9, 16.1 })
              {
                  rig->transportAt (ppq);
                  rig->push();
              }
              EXPECT_FALSE ((bool) rig->state()["capturing"]);
              EXPECT_TRUE (rig->store.fileFor ("Take").existsAsFile());
          } },
        { "dropped after its wait", [] (Rig& rig) { rig->push (20001); } },
        { "replaced by a time capture while it waits", [&] (Rig& rig) { takeSeconds (rig); } },
        { "replaced by a time capture while it takes", [&] (Rig& rig)
          {
              reachStart (rig);
              takeSeconds (rig);
          } },
        { "its editor closed while it waits", [] (Rig& rig) { rig.reset(); } },
        { "its editor closed while it takes", [&] (Rig& rig)
          {
              reachStart (rig);
              rig.reset();
          } },
    };
    for (const bool producerPlays : { false, true })
        for (const auto& e : endings)
        {
            SCOPED_TRACE (juce::String (e.ending) + (producerPlays ? ", Live already playing" : ", Live stopped"));
            Rig rig;
            rig.emplace();
            rig->share.bridge().setPort (live.port());
            // The test's own share: the bridge outlives the editor and keeps its log.
            const auto bridge = rig->share.shared();
            bridge->request ("set_song_time", object ({ { "beats", 0 } }), nullptr, 10000);
            bridge->request (producerPlays ? "start_playback" : "stop_playback", {}, nullptr, 10000);
            roundTrip (*bridge);
            const int stopsBefore = stopsIn (*bridge);
            rig->transportAt (0, producerPlays);
            rig->push();

            ASSERT_EQ (rig->call ("velorinSnapshotCapture", object ({ { "fromBar", 5 }, { "toBar", 8 }, { "name", "Take" } })),
                       juce::var (true));
            ASSERT_TRUE (songReaches (live, 16, true));
            roundTrip (*bridge); // the start's answer has reached the capture
            rig->push();
            ASSERT_TRUE ((bool) rig->state()["waiting"]);

            e.end (rig);
            roundTrip (*bridge);
            EXPECT_EQ (stopsIn (*bridge) - stopsBefore, producerPlays ? 0 : 1);
            EXPECT_EQ ((bool) songOf (live)["is_playing"], producerPlays);
            rig.reset();
        }
}

// The host's transport through bar 2 (beats 4 to 8), as Live plays it.
void captureBarTwo (CaptureRig& rig)
{
    rig.push();
    rig.transportAt (4);
    rig.push();
    rig.transportAt (8);
    rig.push();
}

// The playback of the capture it replaces is stopped before the new capture
// jumps and starts its own, which it stops at its end.
TEST_F (LiveDrivenCapture, ACaptureThatReplacesAnotherStopsTheEarlierPlaybackThenOwnsItsOwn)
{
    auto& bridge = rig.share.bridge();
    rig.call ("velorinSnapshotCapture", object ({ { "fromBar", 5 }, { "toBar", 8 } }));
    ASSERT_TRUE (songReaches (live, 16, true));
    roundTrip (bridge); // the start's answer has reached the capture
    rig.push();
    rig.transportAt (16); // Live plays: the host transport shows it
    rig.push();

    rig.call ("velorinSnapshotCapture", object ({ { "fromBar", 2 }, { "toBar", 2 }, { "name", "Second" } }));
    ASSERT_TRUE (songReaches (live, 4, true));
    roundTrip (bridge);
    EXPECT_EQ (stopsIn (bridge), 1);
    EXPECT_TRUE ((bool) songOf (live)["is_playing"]) << "the earlier capture's stop came after the new start";

    captureBarTwo (rig);
    EXPECT_TRUE (rig.store.fileFor ("Second").existsAsFile());
    roundTrip (bridge);
    EXPECT_EQ (stopsIn (bridge), 2);
    EXPECT_FALSE ((bool) songOf (live)["is_playing"]);
}

// A start owes a stop only once Live answers that it started: one it refuses
// starts nothing, and one answered after its capture ended is stopped then.
TEST (ReferenceCapture, AStartOwesAStopOnlyWhenLiveCarriedItOut)
{
    const auto ok = AnsweringLive::success ("{}");
    const auto refused = AnsweringLive::failure ("Song is not ready");
    // The first ping's answer comes after the start's: a stop goes out between the two.
    const juce::StringArray startOnly { "set_song_time", "start_playback", "ping", "ping" };
    const juce::StringArray startAndStop { "set_song_time", "start_playback", "ping", "stop_playback", "ping" };
    const struct
    {
        const char* ending;
        std::function<void (CaptureRig&)> end; // while the start waits for its answer
        std::string startAnswer;
        juce::StringArray requests;
    } cases[] = {
        { "refused while its capture waits", [] (CaptureRig&) {}, refused, startOnly },
        { "refused after a time capture replaced it", [] (CaptureRig& rig)
          { rig.call ("velorinSnapshotCapture", object ({ { "seconds", 2 } })); }, refused, startOnly },
        { "answered after a time capture replaced it", [] (CaptureRig& rig)
          { rig.call ("velorinSnapshotCapture", object ({ { "seconds", 2 } })); }, ok, startAndStop },
        { "refused after the wait ran out", [] (CaptureRig& rig) { rig.push (20001); }, refused, startOnly },
        { "answered after the wait ran out", [] (CaptureRig& rig) { rig.push (20001); }, ok, startAndStop },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ending);
        AnsweringLive live ([] (const juce::String& type, const juce::var&)
                            { return type == "start_playback" ? std::string() : AnsweringLive::success ("{}"); });
        CaptureRig rig;
        rig.share.bridge().setPort (live.port());
        rig.push();
        rig.call ("velorinSnapshotCapture", object ({ { "fromBar", 2 }, { "toBar", 2 } }));
        ASSERT_TRUE (pumpUntil ([&] { return live.types().contains ("start_playback"); }));
        rig.push();
        c.end (rig);

        const auto answer = c.startAnswer;
        live.answerWith ([answer] (const juce::String& type, const juce::var&)
                         { return type == "start_playback" ? answer : AnsweringLive::success ("{}"); });
        roundTrip (rig.share.bridge());
        roundTrip (rig.share.bridge());
        EXPECT_EQ (live.types().joinIntoString (", "), c.requests.joinIntoString (", "));
    }
}
// Live the producer had playing stays theirs for a capture that replaces one
// whose start is still on its way: neither stops it.
TEST (ReferenceCapture, ACaptureReplacingOneOnTheProducersPlaybackLeavesItPlaying)
{
    AnsweringLive live ([] (const juce::String& type, const juce::var&)
                        { return type == "start_playback" ? std::string() : AnsweringLive::success ("{}"); });
    CaptureRig rig;
    rig.share.bridge().setPort (live.port());
    rig.transportAt (0, true);
    rig.push();
    rig.call ("velorinSnapshotCapture", object ({ { "fromBar", 5 }, { "toBar", 8 } }));
    ASSERT_TRUE (pumpUntil ([&] { return live.types().contains ("start_playback"); }));
    rig.call ("velorinSnapshotCapture", object ({ { "fromBar", 2 }, { "toBar", 2 }, { "name", "Second" } }));
    live.answerWith ([] (const juce::String&, const juce::var&) { return AnsweringLive::success ("{}"); });
    ASSERT_TRUE (pumpUntil ([&] { return live.types().size() == 4; })); // the second capture's start
    roundTrip (rig.share.bridge());

    captureBarTwo (rig);
    EXPECT_TRUE (rig.store.fileFor ("Second").existsAsFile());
    roundTrip (rig.share.bridge());
    EXPECT_EQ (live.types().joinIntoString (", "), "set_song_time, start_playback, set_song_time, start_playback, ping, ping");
}

// The last Velorin removed from Live: the framework's shutdown ends the
// bridge at once on Live's main thread (held here for as long), with the stop
// of the closed editor's capture queued behind a command that waits for that
// thread. The stop is handed to the script and carried out once it runs.
TEST (LiveDrivenCaptureEnding, TheStopOfAClosedEditorReachesLiveThoughTheBridgeEndsBeforeItsTurn)
{
    StandinHost live { "fast" };
    ASSERT_TRUE (live.isReady()) << live.startLine();
    std::optional<CaptureRig> rig;
    rig.emplace();
    rig->share.bridge().setPort (live.port());
    const auto bridge = rig->share.shared();
    rig->push();
    rig->call ("velorinSnapshotCapture", object ({ { "fromBar", 5 }, { "toBar", 8 } }));
    ASSERT_TRUE (songReaches (live, 16, true));
    roundTrip (*bridge);

    ASSERT_EQ (live.control ("hold"), "ok");
    bridge->request ("get_session_info", {}, nullptr, LiveBridge::liveCommandTimeoutMs);
    rig.reset();
    bridge->handOff();
    ASSERT_EQ (live.control ("release"), "ok");
    EXPECT_TRUE (pumpUntil ([&] { return juce::String (live.control ("log")).contains ("unattended stop_playback done"); }, 10000))
        << live.control ("log");
    EXPECT_FALSE ((bool) songOf (live)["is_playing"]);
}
} // namespace
