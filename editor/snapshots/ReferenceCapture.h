// Capturing a reference snapshot from the instance's own output: for a
// number of seconds, for a range of Live bars or for Live's loop. A request
// only arms the capture; the spectrum push steps it once per refresh period
// (tick), so it advances only while the page shows, and a finished capture
// is saved and becomes the instance's snapshot reference. A Live-driven
// capture asks Live to jump, then, once it has, to play, and waits up to 20 s
// for the host transport to reach its start; it ends at its range's end, when
// Live stops, or when the host position goes back (Live's loop wrapped or the
// playhead moved back), and saves what it took.
//
// The playback a capture asked for is its own only when Live answered the
// start and, as the host transport showed, was not playing already when the
// capture asked (Live playing for an earlier capture of this editor, which
// this one replaces and stops, does not count). Else it is the producer's and
// is never stopped. However a capture ends (its end, its wait given up,
// another capture of either kind, the editor's close), its own playback is
// stopped once, with a request the message thread never waits on and that
// reaches Live even when the bridge ends before its turn; a start answered
// after its capture ended is stopped as it is answered.
//
// A request's settings are kept apart from the capture that runs: a request
// waiting for Live's answer, or for the next tick, leaves the running capture
// as it is until it replaces it. Message thread only.
#pragma once

#include "AnalyserHandle.h"
#include "EditorClock.h"
#include "EditorTrace.h"
#include "LiveCalls.h"
#include "SnapshotStore.h"
#include "SnapshotsState.h"

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

class VelorinAudioProcessor;

class ReferenceCapture
{
public:
    /// The main signal's left and right space curves; nulls when there are none.
    using SpaceCurves = std::pair<const std::vector<float>*, const std::vector<float>*>;

    struct Collaborators
    {
        VelorinAudioProcessor& processor;
        const SnapshotStore& store;
        EditorClock& clock;
        EditorTrace& trace; ///< hears whether a finished capture was saved
        LiveCalls::Requester requester;
        /// As requester, for the stops: they reach Live even when the bridge
        /// ends before their turn (the last Velorin removed from Live).
        LiveCalls::Requester requesterThatMustReachLive;
        LiveCalls::AliveToken alive;
        std::function<double()> analyserRate;   ///< the editor's analyser rate
        std::function<SpaceCurves()> spaceCurves; ///< may be empty: no space curves
        std::function<void (const juce::String& name)> saved; ///< after a capture was saved under `name`
    };

    static constexpr int fftSize = 8192;
    static constexpr juce::uint32 liveStartWaitMs = 20000;
    static constexpr int loopQueryTimeoutMs = LiveBridge::liveCommandTimeoutMs;
    static constexpr int transportTimeoutMs = LiveBridge::liveCommandTimeoutMs;

    explicit ReferenceCapture (Collaborators);

    /// Stops the capture's own playback, and one whose start is still on
    /// its way (the stop goes behind it).
    ~ReferenceCapture();

    /// "velorinSnapshotCapture": {"seconds"} or {"fromBar", "toBar"} or
    /// {"loop": true}, each with an optional "name"; a name that leaves no
    /// file name counts as none. Answers true once armed, so a capture that
    /// then cannot be saved says so in the status's "error" and the trace;
    /// a loop request answers when Live has: true, "Live has no loop set." or
    /// Live's error text.
    void request (const juce::var& argument, LiveCalls::Completion completion);

    /// One step with the meter snapshot the spectrum push has just taken.
    void tick (const TarnMeters& meters);

    CaptureStatus status() const;

private:
    /// What a request asks for; copied into the running capture when it starts.
    struct Plan
    {
        juce::String name, source;
        juce::uint32 lengthMs = 10000;
        bool liveDriven = false;
        double startBeat = 0, endBeat = 0;
    };

    void arm (const Plan&);
    void startLiveCapture (Plan, double startBeat, double endBeat, const juce::String& source);
    void loopReply (Plan, const LiveBridge::Result&, const LiveCalls::Completion&);
    void dropLiveCapture (const juce::String& why);
    void endLiveRun();
    bool liveIsPlayingForAnother() const;
    void sendStop();
    void begin (juce::uint32 now);
    void addFrame (const TarnMeters&);
    void finish (const TarnMeters&);

    Collaborators c;
    Plan pending, running;
    std::atomic<bool> requested { false };
    bool capturing = false, waiting = false;
    int liveRun = 0;            // tells a late answer of an ended Live-driven capture from the current one's
    bool playbackOwned = false; // Live plays from a start of ours it answered: one stop is owed
    int ownStartRun = 0;        // the run whose start_playback, on its way, would own the playback
    int stopsOut = 0;           // our stop_playback requests Live has not answered yet
    juce::uint32 startMs = 0;
    double lastPpq = 0;         // the host position the last tick of a started Live-driven capture saw
    int frames = 0;
    AnalyserHandle analyser;
    std::vector<double> spectrumSum, leftSum, rightSum;
    double lufsSEnergy = 0, corrSum = 0;
    juce::String saveFailure;

    JUCE_DECLARE_NON_COPYABLE (ReferenceCapture)
};
