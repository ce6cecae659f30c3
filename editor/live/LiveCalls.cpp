/*
 * Small helpers shared by the editor's Live features: a guard that drops bridge results once the
 * editor has gone, and builders that turn request params and bridge results into JUCE dynamic
 * objects.
 */
#include "LiveCalls.h"

namespace LiveCalls
{
LiveBridge::Callback whileAlive (AliveToken alive, LiveBridge::Callback next)
{
    return [alive = std::move (alive), next = std::move (next)] (const LiveBridge::Result& result)
    {
        // An expired token or an empty `next` swallows the result, so nothing runs against a
        // closed editor.
        if (alive.expired() || ! next)
            return;
        next (result);
    };
}

juce::var objectOf (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto o = std::make_unique<juce::DynamicObject>();
    for (const auto& [key, value] : properties)
        o->setProperty (key, value);
    return juce::var (o.release());
}

juce::var commandReply (const LiveBridge::Result& result)
{
    auto reply = std::make_unique<juce::DynamicObject>();
    reply->setProperty ("ok", result.ok);
    reply->setProperty ("rttMs", result.rttMs);
    reply->setProperty ("error", result.error);
    reply->setProperty ("result", result.result);
    return juce::var (reply.release());
}
} // namespace LiveCalls
