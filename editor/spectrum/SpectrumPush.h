// The spectrum event "velorinSpectrum", sent once per refresh period: the
// main analyser's spectrum (and peak line), the reference curve (the side
// chain or peer, or a loaded snapshot), the chroma, the peer list, peer and
// snapshot traces on alternating pushes, the left/right "space" curves and
// the key capture's state. Also steps key capture and the snapshot capture,
// once per push. Message thread; every analyser is owned here and freed
// through the engine.
#pragma once

#include "ActiveSnapshot.h"
#include "AnalyserHandle.h"
#include "AnalyserSettings.h"
#include "EditorClock.h"
#include "EditorEvents.h"
#include "EditorTicker.h"
#include "KeyCapture.h"
#include "PeerTraces.h"
#include "SnapshotStore.h"
#include "SnapshotTraces.h"

#include <functional>
#include <utility>

class InstanceIdentity;
class VelorinAudioProcessor;

class SpectrumPush
{
public:
    /// The snapshot features that ride on the push.
    struct SnapshotHooks
    {
        /// The frame's "snapshot" object; without it, an idle state listing the
        /// folder as it was at the first push.
        std::function<juce::var()> state;
        std::function<void (const TarnMeters&)> captureTick; ///< steps a running capture
    };

    SpectrumPush (VelorinAudioProcessor&, const InstanceIdentity&, const SnapshotStore&, EditorTicker&, EditorClock&,
                  EmitEvent emit, SnapshotHooks hooks = {});

    /// One refresh: refActive is the tick's meter snapshot's.
    void push (bool refActive);

    /// The frame push() sends, without sending it.
    juce::var makeFrame (bool refActive);

    /// "velorinSetAnalyser"; the refresh period goes to the ticker.
    juce::var setAnalyser (const juce::var& argument);

    /// "velorinResetStats": the engine's loudness statistics at its next block,
    /// the peak lines at the next push. Answers true.
    juce::var resetStats();

    /// "velorinKeyCapture".
    juce::var keyCapture (const juce::var& argument) { return key.request (argument); }

    /// After this editor deleted, renamed or recaptured a snapshot: its traces
    /// and, when it is the reference, the loaded copy are read again.
    void snapshotChanged (const juce::String& name);

    /// The main signal's left and right space curves for a capture frame:
    /// those the last push computed while the space view is on, else computed
    /// now. Nulls before the first push made the space analysers.
    std::pair<const std::vector<float>*, const std::vector<float>*> spaceCurvesForCapture();

    /// The rate the analysers were made for; 0 before the first push.
    double analyserSampleRate() const noexcept { return analyserRate; }

    const ActiveSnapshot& activeSnapshot() const noexcept { return active; }
    const AnalyserSettings& settings() const noexcept { return analyser; }
    double sampleRate() const;
    int count() const noexcept { return pushCount; }

private:
    void updateAnalysers();
    void loadActiveSnapshot();
    juce::var peerTraces();
    juce::var snapshotState();
    void addSpaceCurves (juce::DynamicObject& frame, bool doRef, bool overlay);

    VelorinAudioProcessor& processor;
    const InstanceIdentity& identity;
    const SnapshotStore& store;
    EditorTicker& ticker;
    EditorClock& clock;
    EmitEvent emit;
    SnapshotHooks hooks;

    AnalyserSettings analyser;
    AnalyserHandle main, ref;
    std::vector<float> mainPeak;
    int analyserBlock = 0;
    double analyserRate = 0;
    AnalyserHandle spaceMainLeft, spaceMainRight, spaceRefLeft, spaceRefRight;
    double spaceRate = 0;
    PeerTraces peers;
    ActiveSnapshot active;
    std::vector<Snapshot> snapshotList;
    bool snapshotListRead = false;
    std::vector<float> snapshotRefDb, snapshotSpaceRefL, snapshotSpaceRefR;
    SnapshotTraces snapshotTraces { store };
    KeyCapture::Chroma liveChroma {};
    KeyCapture key;
    int pushCount = 0;

    JUCE_DECLARE_NON_COPYABLE (SpectrumPush)
};
