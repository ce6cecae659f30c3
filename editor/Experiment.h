// The polarity-or-cut experiment: how this track's low end sums with the
// reference before and after one change. "polarity" flips both polarity
// parameters of this instance; "cut" lowers one frequency by 4 dB with band 8
// of an "EQ Eight" before the plug-in on its Live track (the one there, else
// one it loads). Each run averages the engine's low-end summing figures over
// a window before the change and another after it, the change settling in
// between; the change stays until the run is resolved. Started by the
// "velorinLive" action "experiment", stepped by the editor's timer (which does
// not tick while the page is hidden) and continued by bridge callbacks.
// Message thread only.
#pragma once

#include "CutReplies.h"
#include "EditorClock.h"
#include "EditorTrace.h"
#include "LiveExperiment.h"
#include "lib.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class Experiment final : public LiveExperiment
{
public:
    static constexpr juce::uint32 baselineMs = 1500;
    static constexpr juce::uint32 settlingMs = 700;
    static constexpr juce::uint32 measuringMs = 1500;
    /// How long Live may take to make the change before the run fails.
    static constexpr juce::uint32 applyLimitMs = 10000;

    static constexpr int getTracksTimeoutMs = 6000;
    static constexpr int loadDeviceTimeoutMs = 8000;
    static constexpr int getParametersTimeoutMs = 6000;
    static constexpr int setParameterTimeoutMs = 6000;

    /// What the experiment works with; each must outlive it. Bridge callbacks
    /// do nothing once `alive` has expired.
    struct Collaborators
    {
        LiveCalls::Requester requester;
        LiveCalls::AliveToken alive;
        EditorClock& clock;
        /// This instance's meters now.
        std::function<TarnMeters()> readMeters;
        /// The processor's parameter tree, for "polarity.left" and "polarity.right".
        juce::AudioProcessorValueTreeState& parameters;
        /// This instance's current name, which the cut looks for among Live's tracks.
        std::function<juce::String()> instanceName;
        /// Gets one line per finished run.
        EditorTrace& trace;
    };

    explicit Experiment (Collaborators);

    void start (const juce::String& kind, double hz, LiveCalls::Completion completion) override;

    /// Puts a done run's change back unless `keep`. A run still under way is
    /// ended where it stands (nothing put back) and its "experiment" call is
    /// answered with the status as it is now.
    juce::var resolve (bool keep) override;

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
    void apply();
    void applyPolarity();
    /// Ends the run, done or failed with `why`: the trace line, the outcome,
    /// a failed run's change undone, the "experiment" call answered.
    void end (bool done, const juce::String& why);
    void answer();
    void putBack();
    void putBackPolarity();
    void putBackBand();

    // The cut's conversation with Live, one stage at a time.
    void findTrack();
    void tracksArrived (const LiveBridge::Result&);
    void loadEqualiser (int pluginPosition);
    void equaliserLoaded (const LiveBridge::Result&, int pluginPosition);
    void readBand (int eqPosition);
    void bandRead (const LiveBridge::Result&);
    void setBand (const CutReplies::BandEight&);
    juce::var bandSetting (int parameterIndex, double value) const;

    /// A callback that runs `next` only while the editor is open and this very
    /// run is still waiting for Live to make its change.
    LiveBridge::Callback whileApplying (std::function<void (const LiveBridge::Result&)> next);

    juce::RangedAudioParameter* polarityParameter (const char* id) const;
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
    float savedLeft = 0, savedRight = 0;
    int trackIndex = -1;
    int eqIndex = -1;
    // Kept as Live gave them, so that the band goes back exactly as it was.
    std::vector<std::pair<int, double>> savedBand;
    bool eqAdded = false;
    // A band 8 setting went out: from here a failed run has a change to undo.
    bool bandSent = false;
    juce::String trackName;
    juce::String detail;
    juce::String error;
    LiveCalls::Completion completion;
    // Tells a late reply of an earlier run from one of the current run.
    int run = 0;

    JUCE_DECLARE_NON_COPYABLE (Experiment)
};
