// The body of "velorinLive", the page's one native function for everything
// that touches Live: the link status, the connection test, installing the
// control-surface script, the port, any Live command passed through, find my
// track and the experiment. It owns no state of its own but the pings it is
// waiting on: the link is the bridge's, the searches are TrackMatch's and the
// experiment's. Message thread only.
#pragma once

#include "LiveCalls.h"
#include "LiveExperiment.h"
#include "TrackMatch.h"

#include <vector>

class LiveFunction
{
public:
    static constexpr int helloTimeoutMs = 2500;
    static constexpr int pingTimeoutMs = 1000;
    static constexpr int commandTimeoutMs = LiveBridge::liveCommandTimeoutMs;

    /// Every collaborator must outlive this; bridge callbacks do nothing once
    /// `alive` has expired, so a call whose editor closed is never completed.
    LiveFunction (LiveBridge& link, LiveCalls::Requester requester, LiveCalls::AliveToken alive,
                  TrackMatch& trackMatch, LiveExperiment& experiment);

    /// `argument` is the page's first argument, read as an object (keys it
    /// lacks read as void). Completes exactly once, at once or when the
    /// Live request or the procedure behind the action ends.
    void call (const juce::var& argument, LiveCalls::Completion completion);

private:
    void ping (LiveCalls::Completion);
    juce::var install (const juce::var& argument);
    juce::var setPort (const juce::var& argument);
    void test (LiveCalls::Completion);
    void command (const juce::var& argument, LiveCalls::Completion);

    LiveBridge& link;
    LiveCalls::Requester requester;
    LiveCalls::AliveToken alive;
    TrackMatch& trackMatch;
    LiveExperiment& experiment;

    // The calls waiting on this editor's one outstanding "hello" for "ping".
    // The page polls; with Live absent each hello takes a whole connect
    // attempt, so a hello per ping would let the bridge's queue grow without
    // end. Later pings join the one already queued instead.
    std::vector<LiveCalls::Completion> pingsWaiting;

    JUCE_DECLARE_NON_COPYABLE (LiveFunction)
};
