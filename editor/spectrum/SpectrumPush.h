// The spectrum event "velorinSpectrum", sent once per refresh period: the
// main analyser's spectrum (and peak line), the reference curve (the side
// chain or peer, or the active reference), the snapshot status, the chroma,
// the peer list, peer and snapshot traces on alternating pushes, the
// left/right "space" curves and the key capture's state. Also steps key
// capture and the reference capture, and refreshes the active reference, once
// per push. Message thread; every analyser is owned here and freed through
// the engine.
#pragma once

#include "ActiveReference.h"
#include "AnalyserHandle.h"
#include "AnalyserSettings.h"
#include "EditorClock.h"
#include "EditorEvents.h"
#include "EditorTicker.h"
#include "KeyCapture.h"
#include "PeerTraces.h"
#include "SpectrumSnapshots.h"

#include <functional>
#include <utility>

class InstanceIdentity;
class VelorinAudioProcessor;

class SpectrumPush
{
public:
    SpectrumPush (VelorinAudioProcessor&, const InstanceIdentity&, ActiveReference&, SpectrumSnapshots&, EditorTicker&,
                  EditorClock&, EmitEvent emit);

    /// One refresh with the tick's meter snapshot; refActive is its.
    void push (const TarnMeters&, bool refActive);

    /// The frame push() sends, without sending it.
    juce::var makeFrame (const TarnMeters&, bool refActive);

    /// "velorinSetAnalyser"; the refresh period goes to the ticker.
    juce::var setAnalyser (const juce::var& argument);

    /// "velorinResetStats": the engine's loudness statistics at its next block,
    /// the peak lines at the next push. Answers true.
    juce::var resetStats();

    /// "velorinKeyCapture".
    juce::var keyCapture (const juce::var& argument) { return key.request (argument); }

    /// The main signal's left and right space curves for a capture frame:
    /// those the last push computed while the space view is on, else computed
    /// now. Nulls before the first push made the space analysers.
    std::pair<const std::vector<float>*, const std::vector<float>*> spaceCurvesForCapture();

    /// The rate the analysers were made for; 0 before the first push.
    double analyserSampleRate() const noexcept { return analyserRate; }

    const AnalyserSettings& settings() const noexcept { return analyser; }
    double sampleRate() const;
    int count() const noexcept { return pushCount; }

private:
    void updateAnalysers();
    juce::var peerTraces();
    void addSpaceCurves (juce::DynamicObject& frame, bool doRef, bool overlay);

    VelorinAudioProcessor& processor;
    const InstanceIdentity& identity;
    ActiveReference& reference;
    SpectrumSnapshots& snapshots;
    EditorTicker& ticker;
    EditorClock& clock;
    EmitEvent emit;

    AnalyserSettings analyser;
    AnalyserHandle main, ref;
    std::vector<float> mainPeak;
    int analyserBlock = 0;
    double analyserRate = 0;
    AnalyserHandle spaceMainLeft, spaceMainRight, spaceRefLeft, spaceRefRight;
    double spaceRate = 0;
    PeerTraces peers;
    // The active reference's curves resampled to this push's analysers.
    std::vector<float> referenceDb, referenceSpaceL, referenceSpaceR;
    KeyCapture::Chroma liveChroma {};
    KeyCapture key;
    int pushCount = 0;

    JUCE_DECLARE_NON_COPYABLE (SpectrumPush)
};
