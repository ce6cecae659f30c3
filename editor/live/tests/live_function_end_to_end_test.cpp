// The "velorinLive" function and find my track with the real bridge against
// the real VelorinLive script, loaded by the stand-in of Live in a child
// process that ticks every 100 ms as Live does. The message loop is pumped on
// the test's thread, and find my track is ticked every 33 ms of real time as
// the editor's timer does.
#include "EditorClock.h"
#include "IdleExperiment.h"
#include "LiveFunction.h"
#include "PumpUntil.h"
#include "TempLinkFolders.h"
#include "StandinHost.h"
#include "TrackMatch.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ ((*reply)["hello"]["version"].toString(), "0.1.0");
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
