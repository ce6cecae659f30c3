// The "velorinLive" function over the process's real bridge, for tests that
// need the whole native-function table but never talk to Live.
#pragma once

#include "BridgeShare.h"
#include "FakeClock.h"
#include "LiveExperiment.h"
#include "LiveFunction.h"
#include "TempLinkFolders.h"
#include "TrackMatch.h"

struct OfflineLive
{
    TempLinkFolders folders;
    BridgeShare share { getSharedBridge (folders.folders()) };
    FakeClock clock;
    TrackMatch trackMatch { share.requester(), clock, share.aliveToken() };
    IdleExperiment experiment;
    LiveFunction live { share.bridge(), share.requester(), share.aliveToken(), trackMatch, experiment };
};
