// The polarity-or-cut experiment: how this track's low end sums with the
// reference before and after one change. "polarity" flips both polarity
// parameters of this instance; "cut" lowers one frequency by 4 dB with band 8
// of an "EQ Eight" before the plug-in on its Live track (the one there, else
// one it loads). Each run averages the engine's low-end summing figures over
// a window before the change and another after it, the change settling in
// between. The change stays only when the producer resolves the run with
// keep: every other ending (a resolve without keep at any phase, a failed run,
// the next start, the window closing) puts it back, and only a put-back that
// Live confirmed is reported as one. Started by the "velorinLive" action
// "experiment", stepped by the editor's timer (which does not tick while the
// page is hidden) and continued by bridge callbacks. Message thread only.
#pragma once

#include "CutReplies.h"
#include "EditorClock.h"
#include "EditorTrace.h"
#include "ExperimentChange.h"
#include "LiveExperiment.h"
#include "VelorinAudioProcessor.h"
#include "lib.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <vector>

class Experiment final : public LiveExperiment
{
public:
    static constexpr juce::uint32 baselineMs = 1500;
    static constexpr juce::uint32 settlingMs = 700;
    static constexpr juce::uint32 measuringMs = 1500;
    /// How long Live may take to answer a step of the change (counted from
    /// the answer to the step before it) before the run fails: longer than
    /// the bridge waits for one command, whose own time-out outlasts the
    /// script's wait for Live's main thread, so a step Live still carries
    /// out is never failed here.
    static constexpr juce::uint32 applyLimitMs = LiveBridge::liveCommandTimeoutMs + 1000;

    static constexpr int getTracksTimeoutMs = LiveBridge::liveCommandTimeoutMs;
    static constexpr int loadDeviceTimeoutMs = LiveBridge::liveCommandTimeoutMs;
    static constexpr int getParametersTimeoutMs = LiveBridge::liveCommandTimeoutMs;
    static constexpr int setParameterTimeoutMs = ExperimentChange::setParameterTimeoutMs;
    static constexpr int putBackTimeoutMs = ExperimentChange::putBackTimeoutMs;
    /// How long a new run waits for a put-back of an earlier run on its track
    /// to reach Live before it gives up.
    static constexpr juce::uint32 earlierPutBackLimitMs = putBackTimeoutMs + 5000;

    /// What the experiment works with; each must outlive it. Bridge callbacks
    /// do nothing once `alive` has expired.
    struct Collaborators
    {
        LiveCalls::Requester requester;
        LiveCalls::AliveToken alive;
        EditorClock& clock;
        /// This instance's meters now.
        std::function<TarnMeters()> readMeters;
        /// For "polarity.left" and "polarity.right" and their trial values.
        VelorinAudioProcessor& processor;
        /// This instance's current name, which the cut looks for among Live's tracks.
        std::function<juce::String()> instanceName;
        /// Gets one line per finished run.
        EditorTrace& trace;
        /// Hands every put-back to the process's keeper of put-backs.
        ExperimentChange::SendPutBack sendPutBack;
        /// A put-back the keeper holds for the Live track of this name, or
        /// of this identity where it is known, in words ("band 8 on Bass");
        /// empty when none waits there.
        std::function<juce::String (const juce::String& track, const juce::String& trackId)> putBackWaitingOn;
    };

    explicit Experiment (Collaborators);

    /// A change still held from an earlier run is put back first, and so is
    /// one any window made on this instance's track that the keeper of
    /// put-backs still holds; the new run's baseline begins once they are
    /// settled, and the run fails when they cannot be. A start refused for want of a reference changes nothing
    /// of a change still held or of its status; its answer says why.
    void start (const juce::String& kind, double hz, LiveCalls::Completion completion) override;

    /// Without `keep`, ends a run under way where it stands and puts back
    /// what it changed so far, or a finished run's change; answers (and the
    /// run's own "experiment" call, if still waiting) once Live confirmed the
    /// put-back or it failed ("ok" false, the reason in "error" and "detail").
    /// With `keep`, the change stays and the answer comes at once; while a
    /// put-back is on its way to Live, the keep is refused (in "error") and
    /// nothing changes. The answer is this run's even when another run has
    /// started before Live answered.
    void resolve (bool keep, LiveCalls::Completion completion) override;

    juce::var status() const override { return makeExperimentStatus().toVar(); }
    ExperimentStatus makeExperimentStatus() const;

    /// One timer tick with its meters: sums the window under way, and moves on
    /// when the window closes (the closing tick counts in it) or Live took too
    /// long to make the change.
    void tick (const TarnMeters& meters);

private:
    enum class Phase { idle, baseline, applying, settling, measuring, done };

    /// Sums of the low-end figures over one window.
    struct Window
    {
        int count = 0;
        double low = 0;
        std::array<double, 3> bands {};

        void add (const TarnMeters&);
        double meanLow() const;
        std::array<float, 3> meanBands() const;
    };

    void reset();
    void enter (Phase);
    bool running() const noexcept { return phase != Phase::idle && phase != Phase::done; }
    void apply();
    void applyPolarity();
    /// Ends the run, done or failed with `why`: the trace line, the outcome,
    /// a failed run's change put back, then the "experiment" call answered.
    void end (bool done, const juce::String& why);
    void answer();
    /// A run's status once the put-back of its change has ended as `outcome`.
    static void putBackEnded (ExperimentStatus&, const ExperimentChange::Outcome&, bool endedOk, const juce::String& endedError);

    // The cut's conversation with Live, one stage at a time.
    void findTrack();
    void tracksArrived (const LiveBridge::Result&);
    void loadEqualiser (const CutReplies::TrackPlace&);
    void equaliserLoaded (const LiveBridge::Result&, const CutReplies::TrackPlace&);
    void holdBand (const CutReplies::BandEight&);
    /// The new EQ Eight landed where this instance cannot hear it: it is
    /// taken off the track again before the run fails.
    void removeMisplacedEqualiser();
    /// A put-back an earlier run left on this track (by its identity once the
    /// cut has found it) holds the baseline back; true while it does.
    bool waitForEarlierPutBack();
    /// A state the host restored ended the flip: the run ends, and so does
    /// a finished run's hold.
    void flipEndedByRestore();

    void readBand (int eqPosition);
    void bandRead (const LiveBridge::Result&);
    void setBand (const CutReplies::BandEight&);
    juce::var bandSetting (const CutReplies::BandSetting&) const;

    /// A callback that runs `next` only while the editor is open and this very
    /// run is still waiting for Live to make its change.
    LiveBridge::Callback whileApplying (std::function<void (const LiveBridge::Result&)> next);
    void stepAnswered();

    juce::String roundedHz() const;

    Collaborators with;

    Phase phase = Phase::idle;
    bool ok = false;
    juce::String kind;
    double hz = 0;
    juce::uint32 phaseStartMs = 0;
    Window window;
    double before = 0, after = 0;
    std::array<float, 3> beforeBands {}, afterBands {};
    // Where the cut works, filled in stage by stage: its track, its EQ Eight
    // and the id it loaded one with. Each change it makes is held as a copy.
    ExperimentChange::Change cut;
    // The run waits for an earlier change to go back before its baseline.
    bool awaitingPutBack = false;
    // Since when it waits for a put-back another run left on its track.
    std::optional<juce::uint32> waitingForEarlierSinceMs;
    juce::String detail;
    juce::String error;
    // The run's own outcome, which a failed put-back overrides in `ok` and
    // `error` until a put-back succeeds.
    bool endedOk = false;
    juce::String endedError;
    LiveCalls::Completion completion;
    // Tells a late reply of an earlier run from one of the current run.
    int run = 0;

    // Outlives the run record: a change stays held across runs until it is
    // kept or confirmed put back, and goes back when the window closes.
    ExperimentChange change;

    JUCE_DECLARE_NON_COPYABLE (Experiment)
};
