// The window of one plug-in instance: the embedded page in a web view, the
// parameter relays that bind the page to the parameters, the page's native
// functions, and the 33 ms timer that drives everything periodic. The logic
// lives in plain classes (EditorTicker, InstanceIdentity, NativeFunctions,
// PageResources, BridgeShare, LiveFunction, TrackMatch); this class only wires them to the web view.
#pragma once

#include "BridgeShare.h"
#include "DebugDump.h"
#include "EditorTicker.h"
#include "EditorTrace.h"
#include "Experiment.h"
#include "InstanceIdentity.h"
#include "LinuxWebViewProcess.h"
#include "LiveFunction.h"
#include "MeterPush.h"
#include "NativeFunctions.h"
#include "ParameterRelays.h"
#include "SnapshotStore.h"
#include "SpectrumPush.h"
#include "UserFolders.h"
#include "VelorinAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <vector>

class VelorinAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                          private juce::Timer
{
public:
    /// Message thread. The processor creates it; the host's wrapper owns it.
    explicit VelorinAudioProcessorEditor (VelorinAudioProcessor&);
    ~VelorinAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /// Painted behind the web view; the page's style sheet uses the same colour.
    static constexpr juce::uint32 backgroundColour = 0xFF0B1033;

private:
    /// Shows the embedded page and nothing else.
    class Browser final : public juce::WebBrowserComponent
    {
    public:
        explicit Browser (const Options&);
        bool pageAboutToLoad (const juce::String& newURL) override;

    private:
        Browser (const Options&, const LinuxWebViewProcess::EndingSignalsDeferred&);
    };

    void timerCallback() override;
    juce::WebBrowserComponent::Options makeOptions();
    EditorTicker::Steps tickSteps();
    Experiment::Collaborators experimentCollaborators();
    SnapshotFunctions::Collaborators snapshotCollaborators();
    DebugDump::Collaborators debugCollaborators();
    /// Sends the timer's events through the web view, which drops them while hidden.
    EmitEvent emitter();
    /// Where the emitter holds its scripts during a tick; none outside one.
    juce::StringArray* heldScripts = nullptr;

    // Members are destroyed in reverse order, which the lifetimes rely on: the
    // web view goes before the relays it was built from, every attachment
    // before its relay, and the bridge share last of all.
    VelorinAudioProcessor& processorRef;
    BridgeShare liveBridge { getSharedBridge ({ UserFolders::productData(), UserFolders::documents() }) };
    TrackMatch trackMatch { liveBridge.requester(), EditorClock::system(), liveBridge.aliveToken() };
    ScopeSettings scope;
    EditorTicker ticker { EditorClock::system(), processorRef.getEngine(), tickSteps() };
    EditorTrace trace { EditorClock::system() };
    InstanceIdentity identity { processorRef, trace };
    Experiment experiment { experimentCollaborators() };
    LiveFunction live { liveBridge.bridge(), liveBridge.requester(), liveBridge.aliveToken(), trackMatch, experiment };
    SnapshotStore snapshotStore { SnapshotStore::defaultFolder(), [this] (const juce::String& line) { trace.append (line); } };
    // The push steps the snapshot functions, made right after it.
    SpectrumPush spectrum { processorRef, identity, snapshotStore, ticker, EditorClock::system(), emitter(),
                            { [this] { return snapshots.state(); },
                              [this] (const TarnMeters& meters) { snapshots.captureTick (meters); } } };
    SnapshotFunctions snapshots { snapshotCollaborators() };
    MeterPush meterPush { processorRef, scope, spectrum.activeSnapshot(), ticker, emitter() };
    AssistantSettingsFile assistantSettings { UserFolders::productData() };
    DebugDump debugDump { debugCollaborators() };
    NativeFunctions functions { identity, { &processorRef, &scope, &spectrum, &live, &assistantSettings, &snapshots, &debugDump } };

    // One relay per parameter but "simulate", which the page can neither read
    // nor set; named by the parameter ID.
    ParameterRelays relays;

    Browser browser { makeOptions() };

    ParameterRelays::Attachments attachments { relays, processorRef.getParameters() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelorinAudioProcessorEditor)
};
