// What the editor's Live features are given and how they answer: a way to
// queue a request on the Live bridge, a token that tells whether their editor
// is still open, and the page's completion. Message thread only.
#pragma once

#include "LiveBridge.h"

#include <functional>
#include <memory>

namespace LiveCalls
{
/// The signature of LiveBridge::request.
using Requester = std::function<void (const juce::String& type, const juce::var& params, LiveBridge::Callback, int timeoutMs)>;

/// Expires when the editor starts closing, before any of its members goes.
using AliveToken = std::weak_ptr<const bool>;

/// A native function's completion: called once with the reply.
using Completion = std::function<void (juce::var)>;

/// A bridge callback that runs `next` only while the editor is open: a result
/// that arrives after it closed (or while it closes) changes nothing and
/// completes no page call.
LiveBridge::Callback whileAlive (AliveToken alive, LiveBridge::Callback next);

/// An object with these properties, in this order: a request's params.
juce::var objectOf (std::initializer_list<std::pair<const char*, juce::var>> properties);

/// {"ok", "rttMs", "error", "result"}: a Result as the page sees it.
juce::var commandReply (const LiveBridge::Result& result);
} // namespace LiveCalls
