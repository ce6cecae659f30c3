#include "BridgeShare.h"

BridgeShare::BridgeShare (std::shared_ptr<LiveBridge> sharedBridge)
    : liveBridge (std::move (sharedBridge))
{
    jassert (liveBridge != nullptr);
}

BridgeShare::~BridgeShare()
{
    close();
    // The last share's release lets the bridge finish what is queued on a
    // thread of its own; the callbacks of this share see the closed mark.
    liveBridge.reset();
}

void BridgeShare::request (const juce::String& type, const juce::var& params, LiveBridge::Callback callback, int timeoutMs,
                           bool mustReachLive)
{
    auto guarded = [open = std::weak_ptr<bool> (openMark), callback = std::move (callback)] (const LiveBridge::Result& result)
    {
        if (open.expired() || ! callback)
            return;
        callback (result);
    };
    liveBridge->request (type, params, std::move (guarded), timeoutMs, mustReachLive);
}

LiveCalls::Requester BridgeShare::requester (bool mustReachLive)
{
    return [this, mustReachLive] (const juce::String& type, const juce::var& params, LiveBridge::Callback callback, int timeoutMs)
    { request (type, params, std::move (callback), timeoutMs, mustReachLive); };
}
