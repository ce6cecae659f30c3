// A keeper of put-backs against the real VelorinLive script in the stand-in
// of Live, with a short bound in place of the process's ten minutes.
#include "PutBackKeeper.h"
#include "PumpUntil.h"
#include "SharedBridge.h"
#include "StandinHost.h"
#include "TempLinkFolders.h"

#include <gtest/gtest.h>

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
