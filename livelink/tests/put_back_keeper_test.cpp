// A keeper of put-backs against the real VelorinLive script in the stand-in
// of Live (or with no Live at all), with short waits and bounds in place of
// the process's.
#include "LoopbackPeer.h"
#include "PutBackKeeper.h"
#include "PumpUntil.h"
#include "SharedBridge.h"
#include "StandinHost.h"
#include "TempLinkFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

// Live stays busy past the bound: the put-back is tried again, backing off,
// and then given up with a line in the log, so that a library that stays
// loaded does not send it for ever.
TEST (PutBackKeeper, GivesUpAPutBackLiveNeverTookAfterItsBound)
{
    TempLinkFolders home;
    // The script waits half a second for Live's main thread.
    StandinHost live { "fast", "default", 20000, "0.5" };
    ASSERT_TRUE (live.isReady()) << live.startLine();
    auto bridge = getSharedBridge (home.folders());
    bridge->setPort (live.port());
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

// The put-back of band 8's gain on Bass from `written` to `value`.
PutBackKeeper::PutBack gainPutBack (double value, double written)
{
    auto parameter = juce::JSON::parse (R"({"name": "8 Gain A"})");
    parameter.getDynamicObject()->setProperty ("value", value);
    parameter.getDynamicObject()->setProperty ("written", written);
    auto params = juce::JSON::parse (R"({"track_index": 1, "track_name": "Bass", "device_index": 1, "device_name": "EQ Eight"})");
    params.getDynamicObject()->setProperty ("parameters", juce::Array<juce::var> { parameter });
    return { "put_back_parameters", params, 5000, "band 8 on Bass", "Bass" };
}
} // namespace

// The window that sent the put-back held it for longer than the bound while
// Live was busy, then closed with Live free again: the keeper sends it, and
// Live takes it. The bound counts from when the keeper took it over.
TEST (PutBackKeeper, CountsItsBoundFromWhenItTakesAPutBackOver)
{
    TempLinkFolders home;
    StandinHost live { "fast", "default", 20000, "0.5" };
    ASSERT_TRUE (live.isReady()) << live.startLine();
    auto bridge = getSharedBridge (home.folders());
    bridge->setPort (live.port());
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
