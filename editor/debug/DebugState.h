// The content of a debug dump's state.json: everything a support request
// needs about this instance, its editor and the Live link, in one object.
// Message thread; the transport is read while the audio thread writes it, so
// its figures may mix two blocks, as may the meter snapshot handed in.
#pragma once

#include "AnalyserSettings.h"
#include "EditorTicker.h"
#include "InstanceIdentity.h"
#include "LiveExperiment.h"
#include "ScopeSettings.h"

#include <functional>

class VelorinAudioProcessor;

struct DebugSources
{
    VelorinAudioProcessor& processor;
    const InstanceIdentity& identity;
    std::function<juce::var()> snapshots; ///< the snapshot status
    const LiveBridge& bridge;
    const LiveExperiment& experiment;
    const EditorTicker& ticker;
    const ScopeSettings& scope;
    const AnalyserSettings& analyser;
    TarnMeters meters; ///< the engine's meter snapshot at the time of the dump
};

/// The instance's name in the registry; "" when it holds no slot.
juce::String registryNameOf (const VelorinAudioProcessor&);

/// {"version", "format", "host", "os", "sampleRate", "blockSize", "instance",
/// "refPeer", "refSnapshot", "refSource", "peers", "snapshots", "live",
/// "experiment", "hostCostMs", "hostMetersMs", "hostSpectrumMs",
/// "hostPeersMs", "transport", "meters", "scope", "page", "parameters"};
/// "page" is the page's value as it came (void is written as null).
juce::var makeDebugState (const DebugSources&, const juce::var& page);
