// Put-backs that must reach Live although the window that asked for them has
// closed: an experiment's change to the producer's set goes back when its
// window closes, and a Live that is busy right then (a dialog open, a long
// load) must not leave the set changed without a word. Each one is sent on the
// bridge it is given; what Live did not confirm (no answer came, or the script
// never ran it) is kept while the plug-in is loaded and sent again on the
// process's bridge until Live answers it. The bridge's log says when one was
// kept and what became of it. A put-back that checks before it writes is safe
// to send twice. Nothing here ever waits for Live: the framework's shutdown of
// the plug-in drops what is still kept.
#pragma once

#include "LiveBridge.h"

namespace PendingPutBacks
{
struct PutBack
{
    juce::String type;
    juce::var params;
    int timeoutMs = 0;
    juce::String what; ///< names it in the bridge log, e.g. "band 8 on Bass"
};

/// The first wait before a kept put-back goes again; it doubles up to maxRetryMs.
inline constexpr int firstRetryMs = 1000;
inline constexpr int maxRetryMs = 30000;

/// Sends `putBack` on `bridge` and keeps it until Live has answered it.
/// Message thread.
void send (LiveBridge& bridge, PutBack putBack);

/// How many put-backs Live has not answered yet, kept or on their way. Any thread.
int unanswered();
} // namespace PendingPutBacks
