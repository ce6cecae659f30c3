// The "velorinLive" function and find my track with the real bridge against
// the real VelorinLive script, loaded by the stand-in of Live in a child
// process that ticks every 100 ms as Live does. The message loop is pumped on
// the test's thread, and find my track is ticked every 33 ms of real time as
// the editor's timer does. Live's main thread is held across the script's
// wait for it and the bridge's, as a dialog in Live holds it.
#include "EditorClock.h"
#include "IdleExperiment.h"
#include "LiveFunction.h"
#include "PumpUntil.h"
#include "SharedBridge.h"
#include "TempLinkFolders.h"
#include "StandinHost.h"
#include "TrackMatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace
{
// The stand-in's "wave" meters: 0.5 + 0.4 sin(2 pi (t / period + phase)) on
// the system's monotonic clock, which the stand-in reads as well.
float wave (double periodSeconds, double phase)
{
    const double t = std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    return (float) (0.5 + 0.4 * std::sin (6.283185307179586 * (t / periodSeconds + phase)));
}

juce::StringArray namesIn (const juce::var& list, const char* key = "name")
{
    juce::StringArray names;
    if (auto* elements = list.getArray())
        for (const auto& e : *elements)
            names.add (e[key].toString());
    return names;
}

/// One editor's Live features with a bridge of its own, so that several
/// pages wait on Live side by side.
struct Page
{
    Page (const LiveBridge::Folders& folders, int port) : bridge (std::make_unique<LiveBridge> (folders))
    {
        bridge->setPort (port);
    }

    ~Page() { open.reset(); }

    /// Sends one call; its reply lands in the returned holder.
    std::shared_ptr<std::optional<juce::var>> send (const char* argument)
    {
        auto reply = std::make_shared<std::optional<juce::var>>();
        live.call (juce::JSON::parse (argument), [reply] (juce::var r) { *reply = r; });
        return reply;
    }

    std::unique_ptr<LiveBridge> bridge;
    std::shared_ptr<bool> open = std::make_shared<bool> (true);
    LiveCalls::Requester requester = [this] (const juce::String& type, const juce::var& params,
                                             LiveBridge::Callback callback, int timeoutMs)
    { bridge->request (type, params, std::move (callback), timeoutMs); };
    TrackMatch trackMatch { requester, EditorClock::system(), open };
    IdleExperiment experiment;
    LiveFunction live { *bridge, requester, open, trackMatch, experiment };
};

/// Pumps the message loop and ticks find my track on each page, with `ownLevel`
/// as this instance's meters, until every holder is filled or 30 s passed.
bool pumpUntilAnswered (std::initializer_list<std::shared_ptr<std::optional<juce::var>>> replies,
                        std::initializer_list<Page*> pages, std::function<float()> ownLevel)
{
    const auto end = juce::Time::getMillisecondCounter() + 30000;
    const auto allIn = [&]
    { return std::all_of (replies.begin(), replies.end(), [] (const auto& r) { return r->has_value(); }); };
    while (! allIn() && juce::Time::getMillisecondCounter() < end)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (33);
        TarnMeters meters {};
        meters.peakL = meters.peakR = ownLevel();
        for (auto* page : pages)
            page->trackMatch.tick (meters);
    }
    return allIn();
}

juce::var liveSet (StandinHost& host)
{
    const auto dump = host.control ("dump");
    return dump.rfind ("ok ", 0) == 0 ? juce::JSON::parse (juce::String (dump.substr (3))) : juce::var();
}

/// The first track's name in a list of tracks, or "" when there is none, so
/// that a failed read fails the test instead of crashing it.
juce::String firstTrackName (const juce::var& tracks)
{
    const auto* list = tracks.getArray();
    return list != nullptr && ! list->isEmpty() ? list->getFirst()["name"].toString() : juce::String();
}

class LiveFunctionEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (host.isReady()) << host.startLine();
        bridge->setPort (host.port());
    }

    ~LiveFunctionEndToEnd() override { open.reset(); }

    /// Calls the function and runs the editor's timer, with `ownLevel` as this
    /// instance's meters, until the reply comes.
    std::optional<juce::var> call (const char* argument, std::function<float()> ownLevel = [] { return 0.0f; })
    {
        std::optional<juce::var> reply;
        live.call (juce::JSON::parse (argument), [&reply] (juce::var r) { reply = r; });
        const auto end = juce::Time::getMillisecondCounter() + 20000;
        while (! reply && juce::Time::getMillisecondCounter() < end)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (33);
            TarnMeters meters {};
            meters.peakL = meters.peakR = ownLevel();
            trackMatch.tick (meters);
        }
        return reply;
    }

    // The bridge goes first, then the host, then the temporary folders.
    TempLinkFolders home;
    StandinHost host { "live" };
    std::shared_ptr<LiveBridge> bridge = getSharedBridge (home.folders());
    std::shared_ptr<bool> open = std::make_shared<bool> (true);
    LiveCalls::Requester requester = [b = bridge.get()] (const juce::String& type, const juce::var& params,
                                                          LiveBridge::Callback callback, int timeoutMs)
    { b->request (type, params, std::move (callback), timeoutMs); };
    TrackMatch trackMatch { requester, EditorClock::system(), open };
    IdleExperiment experiment;
    LiveFunction live { *bridge, requester, open, trackMatch, experiment };
};
} // namespace

TEST_F (LiveFunctionEndToEnd, TestReadsTheHelloTheSessionAndTheTracks)
{
    const auto reply = call (R"({"action": "test"})");
    ASSERT_TRUE (reply.has_value());
    ASSERT_TRUE ((bool) (*reply)["ok"]) << (*reply)["error"].toString();
    EXPECT_EQ ((*reply)["error"].toString(), "");
    EXPECT_GE ((int) (*reply)["rttMs"], 0);
    EXPECT_EQ ((*reply)["hello"]["version"].toString(), "0.2.0");
    EXPECT_EQ ((int) (*reply)["hello"]["port"], host.port());
    EXPECT_EQ ((int) (*reply)["session"]["track_count"], 5);
    EXPECT_EQ (namesIn ((*reply)["tracks"]["tracks"]).joinIntoString (", "), "Kick, Bass, Pads, Vocal, Group");
}

TEST_F (LiveFunctionEndToEnd, FindTrackPicksTheTrackWhoseMeterMovesWithThisInstance)
{
    // Kick, Bass and the master carry the plug-in. Kick's meter moves as this
    // instance's level does, Bass's a quarter period apart, the master's not at all.
    const double period = 1.7;
    ASSERT_EQ (host.control ("wave 0 " + std::to_string (period)), "ok");
    ASSERT_EQ (host.control ("wave 1 " + std::to_string (period) + " 0.25"), "ok");

    const auto reply = call (R"({"action": "findTrack"})", [period] { return wave (period, 0.0); });
    ASSERT_TRUE (reply.has_value());
    ASSERT_TRUE ((bool) (*reply)["ok"]) << (*reply)["error"].toString();
    EXPECT_EQ ((*reply)["best"].toString(), "Kick");
    EXPECT_TRUE ((bool) (*reply)["confident"]);
    EXPECT_GE ((int) (*reply)["samples"], 8);
    juce::StringArray scores;
    if (auto* candidates = (*reply)["candidates"].getArray())
        for (const auto& c : *candidates)
            scores.add (c["name"].toString() + " " + juce::String ((double) c["score"], 2));
    ASSERT_EQ (scores.size(), 3) << scores.joinIntoString (", ");
    EXPECT_TRUE (scores[0].startsWith ("Kick ")) << scores.joinIntoString (", ");
    EXPECT_TRUE (scores.contains ("Main 0.00")) << scores.joinIntoString (", ");
}

// Live's main thread is held longer than the bridge once waited (6 s) but
// less than the script waits for it: Live carries out each request when it
// is free, and each page call answers with what Live did. A page's command,
// the connection test's reads and find my track's tracks are held alike.
TEST_F (LiveFunctionEndToEnd, RequestsLiveCarriesOutLateAreAnsweredWithWhatLiveDid)
{
    const double period = 1.7;
    ASSERT_EQ (host.control ("wave 0 " + std::to_string (period)), "ok");
    ASSERT_EQ (host.control ("wave 1 " + std::to_string (period) + " 0.25"), "ok");
    Page testing { home.folders(), host.port() }, finding { home.folders(), host.port() };

    const double heldSeconds = (LiveBridge::scriptWaitMs - 1000) / 1000.0;
    ASSERT_EQ (host.control ("block " + std::to_string (heldSeconds)), "ok");
    auto renamed = std::make_shared<std::optional<juce::var>>();
    live.call (juce::JSON::parse (R"({"action": "command", "type": "set_track_name",
                                      "params": {"track_index": 0, "name": "Late"}})"),
               [renamed] (juce::var r) { *renamed = r; });
    const auto tested = testing.send (R"({"action": "test"})");
    const auto found = finding.send (R"({"action": "findTrack"})");
    ASSERT_TRUE (pumpUntilAnswered ({ renamed, tested, found }, { &finding }, [period] { return wave (period, 0.0); }));

    ASSERT_TRUE ((bool) (**renamed)["ok"]) << (**renamed)["error"].toString();
    EXPECT_EQ ((**renamed)["result"]["name"].toString(), "Late");
    EXPECT_GE ((int) (**renamed)["rttMs"], (int) (heldSeconds * 1000) - 500);
    EXPECT_EQ (firstTrackName (liveSet (host)["tracks"]), "Late");

    ASSERT_TRUE ((bool) (**tested)["ok"]) << (**tested)["error"].toString();
    EXPECT_EQ ((int) (**tested)["session"]["track_count"], 5);
    ASSERT_TRUE ((bool) (**found)["ok"]) << (**found)["error"].toString();
    // Named before or after the rename, whichever of the two Live took first.
    EXPECT_EQ ((int) (**found)["candidates"][0]["index"], 0) << juce::JSON::toString (**found, true);
}

// Held longer than the script waits (1 s in this host): the page is told
// that Live did not take the command, and Live never carries it out.
TEST (LiveFunctionEndToEndRefused, ACommandLiveDidNotTakeInTimeIsRefusedAndNeverRuns)
{
    TempLinkFolders home;
    StandinHost host { "live", "default", 20000, "1" };
    ASSERT_TRUE (host.isReady()) << host.startLine();
    Page page { home.folders(), host.port() };

    ASSERT_EQ (host.control ("block 2"), "ok");
    const auto renamed = page.send (R"({"action": "command", "type": "set_track_name",
                                        "params": {"track_index": 0, "name": "Late"}})");
    ASSERT_TRUE (pumpUntilAnswered ({ renamed }, {}, [] { return 0.0f; }));
    EXPECT_FALSE ((bool) (**renamed)["ok"]);
    EXPECT_EQ ((**renamed)["error"].toString(), "Live did not answer in time (a dialog open in Live blocks its scripts)");

    // Control lines are answered on Live's main thread, so the dump waits the
    // hold out; a read sent after it is not held, and sees the rename's fate.
    EXPECT_EQ (firstTrackName (liveSet (host)["tracks"]), "Kick");
    const auto tracks = page.send (R"({"action": "command", "type": "get_tracks"})");
    ASSERT_TRUE (pumpUntilAnswered ({ tracks }, {}, [] { return 0.0f; }));
    ASSERT_TRUE ((bool) (**tracks)["ok"]) << (**tracks)["error"].toString();
    EXPECT_EQ (firstTrackName ((**tracks)["result"]["tracks"]), "Kick");
}
