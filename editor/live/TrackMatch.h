// Find my track: which Live track this instance sits on. For a few seconds it
// samples its own output level and, at the same moments, the output meter of
// every Live track that carries the plug-in, then picks the track whose level
// moves most like its own, by rank correlation. Started by the "velorinLive"
// action "findTrack", stepped by the editor's timer (which does not tick while
// the page is hidden) and continued by bridge callbacks. Message thread only.
#pragma once

#include "EditorClock.h"
#include "LiveCalls.h"
#include "lib.h"

#include <optional>
#include <vector>

class TrackMatch
{
public:
    static constexpr int getTracksTimeoutMs = LiveBridge::liveCommandTimeoutMs;
    /// The read runs on Live's main thread like any command: the bridge
    /// waits for it as long as the script may still run it, so that it never
    /// gives up on a connection the script still answers on.
    static constexpr int getMetersTimeoutMs = LiveBridge::liveCommandTimeoutMs;
    /// A sample is worth having only at its moment: one answered later than
    /// this after it was asked for is lost.
    static constexpr juce::uint32 sampleLateMs = 1500;
    /// Measured from send to send; one request in flight at a time.
    static constexpr juce::uint32 sampleIntervalMs = 100;
    static constexpr juce::uint32 runLimitMs = 6000;
    static constexpr size_t maxSamples = 40;
    static constexpr size_t minSamples = 8;

    /// `requester` and `clock` must outlive this; callbacks do nothing once
    /// `alive` has expired.
    TrackMatch (LiveCalls::Requester requester, EditorClock& clock, LiveCalls::AliveToken alive);

    /// Answers {"ok": false, "error": "Already looking."} at once while a
    /// search runs (from the moment it asks Live for its tracks); else asks
    /// for the tracks and answers when the search ends.
    void start (LiveCalls::Completion completion);

    /// One timer tick with its meters: ends a run after runLimitMs or
    /// maxSamples, else takes a sample when it is due.
    void tick (const TarnMeters& meters);

    bool isBusy() const noexcept { return busy; }

private:
    void tracksArrived (const LiveBridge::Result&);
    void metersArrived (const LiveBridge::Result&, float ownLevel, int run, juce::uint32 askedMs);
    void finish();
    void complete (const juce::var& reply);

    LiveCalls::Requester requester;
    EditorClock& clock;
    LiveCalls::AliveToken alive;

    bool busy = false;    // from start until the completion is called
    bool active = false;  // sampling
    bool requestInFlight = false;
    int run = 0;          // tells a late reply of an earlier run from the current one
    juce::uint32 startMs = 0;
    std::optional<juce::uint32> lastRequestMs;
    std::vector<int> candidateIndices; // Live track index; -1 for the master
    std::vector<juce::String> candidateNames;
    std::vector<float> ownLevels;
    std::vector<std::vector<float>> candidateLevels;
    LiveCalls::Completion completion;

    JUCE_DECLARE_NON_COPYABLE (TrackMatch)
};
