// A keeper of put-backs against the real VelorinLive script in the stand-in
// of Live (or with no Live at all), with short waits and bounds in place of
// the process's.
#include "BridgeDrain.h"
#include "LoopbackPeer.h"
#include "PutBackKeeper.h"
#include "PumpUntil.h"
#include "SharedBridge.h"
#include "StandinHost.h"
#include "TempLinkFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace
{
/// The user's folders, a stand-in of Live whose script waits `scriptWait`
/// seconds for Live's main thread, and the process's bridge to it.
struct KeeperLive
{
    explicit KeeperLive (const std::string& scriptWait) : live ("fast", "default", 20000, scriptWait)
    {
        bridge->setPort (live.port());
    }

    TempLinkFolders home;
    StandinHost live;
    std::shared_ptr<LiveBridge> bridge = getSharedBridge (home.folders());
};
} // namespace

// Live stays busy past the bound: the put-back is tried again, backing off,
// and then given up with a line in the log, so that a library that stays
// loaded does not send it for ever.
TEST (PutBackKeeper, GivesUpAPutBackLiveNeverTookAfterItsBound)
{
    KeeperLive at ("0.5");
    auto& [home, live, bridge] = at;
    ASSERT_TRUE (live.isReady()) << live.startLine();
    PutBackKeeper keeper ({ 100, 200, 1500 });

    ASSERT_EQ (live.control ("block 4"), "ok");
    keeper.send (*bridge, { "put_back_parameters", juce::var (new juce::DynamicObject()), 5000, "band 8 on Bass", "Bass" });
    EXPECT_EQ (keeper.waitingOn ("Bass"), "band 8 on Bass");

    ASSERT_TRUE (pumpUntil ([&keeper] { return keeper.unanswered() == 0; }, 10000));
    EXPECT_EQ (keeper.waitingOn ("Bass"), "");
    const auto log = bridge->getLog().joinIntoString ("\n");
    EXPECT_TRUE (log.contains ("Kept the put-back of band 8 on Bass, which Live did not confirm")) << log;
    EXPECT_TRUE (log.contains ("Gave up the put-back of band 8 on Bass, which Live did not take in 1.5 s (Live did not answer in time")) << log;
}

namespace
{
int linesWith (const juce::StringArray& log, const juce::String& text)
{
    return (int) std::count_if (log.begin(), log.end(), [&text] (const juce::String& line) { return line.contains (text); });
}

// Band 8's gain on Bass, in Live's own value, from the stand-in's dump.
double bassGain (StandinHost& live)
{
    const auto line = live.control ("dump");
    const auto set = juce::JSON::parse (juce::String (line.substr (juce::jmin (line.size(), (size_t) 3))));
    return (double) set["tracks"][1]["devices"][1]["parameters"]["8 Gain A"];
}

// The put-back of band 8's gain from `written` to `value` on the EQ Eight at
// `deviceIndex` of the track called `track`, at `trackIndex`.
PutBackKeeper::PutBack gainPutBack (double value, double written, const juce::String& track = "Bass",
                                    int trackIndex = 1, int deviceIndex = 1, int timeoutMs = 5000)
{
    auto parameter = juce::JSON::parse (R"({"name": "8 Gain A"})");
    parameter.getDynamicObject()->setProperty ("value", value);
    parameter.getDynamicObject()->setProperty ("written", written);
    auto params = juce::JSON::parse (R"({"device_name": "EQ Eight"})");
    params.getDynamicObject()->setProperty ("track_index", trackIndex);
    params.getDynamicObject()->setProperty ("track_name", track);
    params.getDynamicObject()->setProperty ("device_index", deviceIndex);
    params.getDynamicObject()->setProperty ("parameters", juce::Array<juce::var> { parameter });
    return { "put_back_parameters", params, timeoutMs, "band 8 on " + track, track };
}

juce::String logText (LiveBridge& bridge) { return bridge.getLog().joinIntoString ("\n"); }
} // namespace

// The window that sent the put-back held it for longer than the bound while
// Live was busy, then closed with Live free again: the keeper sends it, and
// Live takes it. The bound counts from when the keeper took it over.
TEST (PutBackKeeper, CountsItsBoundFromWhenItTakesAPutBackOver)
{
    KeeperLive at ("0.5");
    auto& [home, live, bridge] = at;
    ASSERT_TRUE (live.isReady()) << live.startLine();
    PutBackKeeper keeper ({ 100, 200, 400 });

    const auto untouched = bassGain (live);
    ASSERT_EQ (live.control ("set_parameter 1 1 0.25 8 Gain A"), "ok");
    ASSERT_EQ (live.control ("block 1.5"), "ok");
    auto window = std::make_shared<const bool> (true);
    std::optional<LiveBridge::Result> heard;
    keeper.send (*bridge, gainPutBack (untouched, 0.25), { window, [&heard] (const LiveBridge::Result& r) { heard = r; } });

    // The script's answer, its own time-out, comes after the bound has passed.
    ASSERT_TRUE (pumpUntil ([&heard] { return heard.has_value(); }, 10000));
    EXPECT_FALSE (heard->ok);
    EXPECT_EQ (bassGain (live), 0.25); // waits until Live is free again
    window.reset();

    ASSERT_TRUE (pumpUntil ([&keeper] { return keeper.unanswered() == 0; }, 10000));
    const auto log = bridge->getLog().joinIntoString ("\n");
    EXPECT_TRUE (log.contains ("Live took the put-back of band 8 on Bass, sent again")) << log;
    EXPECT_FALSE (log.contains ("Gave up")) << log;
    EXPECT_EQ (bassGain (live), untouched);
}

// With Live closed, every try fails at once: the keeper waits longer after
// each, so that a few tries fill its bound and the log keeps what became of
// the put-back.
TEST (PutBackKeeper, BacksOffWhileLiveIsClosed)
{
    TempLinkFolders home;
    auto bridge = getSharedBridge (home.folders());
    bridge->setPort (LoopbackPeer::unusedPort());
    // Tries at 0, after 1 s and after 2 s more: the third falls past the bound.
    PutBackKeeper keeper ({ 1000, 30000, 2500 });

    keeper.send (*bridge, gainPutBack (0.5, 0.25));
    ASSERT_TRUE (pumpUntil ([&keeper] { return keeper.unanswered() == 0; }, 10000));
    const auto log = bridge->getLog();
    const int tries = linesWith (log, "put_back_parameters failed");
    EXPECT_GE (tries, 1);
    EXPECT_LE (tries, 3) << log.joinIntoString ("\n");
    EXPECT_EQ (linesWith (log, "Gave up the put-back of band 8 on Bass, which Live did not take in 2.5 s"), 1) << log.joinIntoString ("\n");
}

// A later run asks whether a put-back waits on its track: by the track's
// identity where both sides have one, so that a rename meanwhile changes
// nothing, else by its name (a run that has not looked its track up yet, a
// script that gives no identities).
TEST (PutBackKeeper, FindsAPutBackWaitingOnATrackByItsIdentityElseByItsName)
{
    TempLinkFolders home;
    auto bridge = getSharedBridge (home.folders());
    bridge->setPort (LoopbackPeer::unusedPort()); // Live closed: both stay kept
    PutBackKeeper keeper ({ 60000, 60000, 10 * 60 * 1000 });
    auto onBass = gainPutBack (0.5, 0.25);
    onBass.trackId = "track-1";
    keeper.send (*bridge, onBass);
    keeper.send (*bridge, gainPutBack (0.5, 0.25, "Keys", 2)); // from a script that gives no identities

    const struct
    {
        const char* what;
        const char* track;
        const char* trackId;
        const char* waiting;
    } cases[] = {
        { "the same track", "Bass", "track-1", "band 8 on Bass" },
        { "the same track, renamed", "Bass 2", "track-1", "band 8 on Bass" },
        { "another track now called Bass", "Bass", "track-9", "" },
        { "a track not looked up yet", "Bass", "", "band 8 on Bass" },
        { "a put-back without identity, by name", "Keys", "track-2", "band 8 on Keys" },
        { "a put-back without identity, under another name", "Keys 2", "track-2", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (keeper.waitingOn (c.track, c.trackId), c.waiting) << c.what;
}

// The bridge a put-back waits on closes at its last release with Live's main
// thread held: the put-back, queued behind the change it undoes, is handed to
// the script. Live runs it there, so the keeper holds it no more and never
// sends it again, and its log says it was handed over.
TEST (PutBackKeeper, SettlesAPutBackHandedToTheScriptAsItsBridgeClosed)
{
    // The script waits for Live's main thread for longer than the drain holds a bridge.
    KeeperLive at ("60");
    auto& [home, live, process] = at;
    ASSERT_TRUE (live.isReady()) << live.startLine();
    PutBackKeeper keeper ({ 100, 1000, 10 * 60 * 1000 });
    const auto untouched = bassGain (live);
    ASSERT_NE (untouched, 0.25);

    ASSERT_EQ (live.control ("hold"), "ok");
    // The keeper writes its log on the process's bridge, which it holds only
    // while it sends a put-back again itself: here one on Vocal that Live has
    // not confirmed in time.
    keeper.send (*process, gainPutBack (0.5, 0.25, "Vocal", 3, 0, 1000));
    ASSERT_TRUE (pumpUntil ([&] { return logText (*process).contains ("Kept the put-back of band 8 on Vocal"); }))
        << logText (*process);

    // The bridge the windows had, let go by the last of them while the keeper
    // holds the process's next one (which it makes when it sends something
    // again as the old one drains; made first here, so that nothing hangs on
    // when the drain hands off): a change to band 8 on Bass, which Live has
    // not run, and its put-back behind it.
    auto closing = std::make_unique<LiveBridge> (home.folders());
    closing->setPort (live.port());
    auto change = juce::JSON::parse (R"({"track_index": 1, "device_index": 1, "parameter": "8 Gain A", "value": 0.25})");
    closing->request ("set_device_parameter", change, nullptr, 60000);
    keeper.send (*closing, gainPutBack (untouched, 0.25));
    BridgeDrain::release (std::move (closing));

    ASSERT_TRUE (pumpUntil ([&] { return logText (*process).contains ("put-back of band 8 on Bass"); }, 30000))
        << logText (*process);
    EXPECT_TRUE (logText (*process).contains (
        "Handed the put-back of band 8 on Bass to Live as the bridge closed; no answer will come"))
        << logText (*process);
    EXPECT_EQ (keeper.waitingOn ("Bass"), "");

    ASSERT_EQ (live.control ("release"), "ok");
    const auto unattendedRuns = [&live]
    {
        const auto answer = juce::JSON::parse (juce::String (live.control ("log")).fromFirstOccurrenceOf ("ok ", false, false));
        juce::StringArray lines;
        if (const auto* log = answer["log"].getArray())
            for (const auto& line : *log)
                lines.add (line.toString());
        return linesWith (lines, "VelorinLive: unattended put_back_parameters done");
    };
    ASSERT_TRUE (pumpUntil ([&] { return unattendedRuns() > 0; }));
    EXPECT_EQ (bassGain (live), untouched); // the change ran, then its put-back

    // The put-back on Vocal is taken too; then nothing is left to send again.
    ASSERT_TRUE (pumpUntil ([&keeper] { return keeper.unanswered() == 0; }, 30000));
    EXPECT_EQ (unattendedRuns(), 1);
    const auto log = process->getLog();
    EXPECT_EQ (linesWith (log, "put-back of band 8 on Bass"), 1) << log.joinIntoString ("\n");
    EXPECT_EQ (linesWith (log, "refused the put-back of band 8 on Bass"), 0) << log.joinIntoString ("\n");
}
