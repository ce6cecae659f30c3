// One editor's share of the process's Live bridge, and the mark that tells the
// bridge's callbacks whether that editor is still there. The first share
// creates the bridge and the last one lets it go; a callback queued through a
// share that has since closed returns at once, so a reply that arrives after
// its editor closed (or a failure the bridge delivers while it is being
// destroyed) changes nothing and completes no page call. Message thread only.
#pragma once

#include "LiveCalls.h"

#include <memory>

class BridgeShare
{
public:
    explicit BridgeShare (std::shared_ptr<LiveBridge> sharedBridge);

    /// Closes, then lets go of the bridge. After the last share's release the
    /// bridge still sends what was queued (BridgeDrain), then goes.
    ~BridgeShare();

    LiveBridge& bridge() const noexcept { return *liveBridge; }
    std::shared_ptr<LiveBridge> shared() const noexcept { return liveBridge; }

    /// Queues a request on the bridge. The callback runs on the message thread
    /// only while this share is open. mustReachLive: see LiveBridge::handOff.
    void request (const juce::String& type, const juce::var& params, LiveBridge::Callback callback, int timeoutMs,
                  bool mustReachLive = false);

    /// From now on every callback queued through this share is dropped. The
    /// editor calls this before any of its members is destroyed.
    void close() noexcept { openMark.reset(); }

    /// request() as a function, for the Live features; valid while this share lives.
    LiveCalls::Requester requester (bool mustReachLive = false);

    /// Expires when this share closes.
    LiveCalls::AliveToken aliveToken() const noexcept { return openMark; }

private:
    std::shared_ptr<LiveBridge> liveBridge;
    // Callbacks hold a weak reference to it; closing empties them all at once.
    std::shared_ptr<bool> openMark = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (BridgeShare)
};
