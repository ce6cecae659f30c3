// The window of one plug-in instance: the embedded page in a web view, the
// parameter relays that bind the page to the parameters, the page's native
// functions, and the 33 ms timer that drives everything periodic. The logic
// lives in plain classes (EditorTicker, InstanceIdentity, NativeFunctions,
// PageResources, BridgeShare, LiveFunction, TrackMatch); this class only wires them to the web view.
#pragma once

#include "BridgeShare.h"
#include "EditorTicker.h"
#include "EditorTrace.h"
#include "InstanceIdentity.h"
#include "LinuxWebViewProcess.h"
#include "LiveExperiment.h"
#include "LiveFunction.h"
#include "MeterPush.h"
#include "NativeFunctions.h"
#include "SnapshotStore.h"
#include "SpectrumPush.h"
#include "ParameterIds.h"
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
    /// Sends the timer's events through the web view, which drops them while hidden.
    EmitEvent emitter();
    juce::RangedAudioParameter& parameter (const char* id) const;

    // Members are destroyed in reverse order, which the lifetimes rely on: the
    // web view goes before the relays it was built from, every attachment
    // before its relay, and the bridge share last of all.
    VelorinAudioProcessor& processorRef;
    BridgeShare liveBridge { getSharedBridge ({ UserFolders::productData(), UserFolders::documents() }) };
    TrackMatch trackMatch { liveBridge.requester(), EditorClock::system(), liveBridge.aliveToken() };
    // Until the experiment is built.
    IdleExperiment experiment;
    ScopeSettings scope;
    EditorTicker ticker { EditorClock::system(), processorRef.getEngine(), tickSteps() };
    EditorTrace trace { EditorClock::system() };
    InstanceIdentity identity { processorRef, trace };
    LiveFunction live { liveBridge.bridge(), liveBridge.requester(), liveBridge.aliveToken(), trackMatch, experiment };
    SnapshotStore snapshotStore { SnapshotStore::defaultFolder() };
    // The capture state joins here.
    SpectrumPush spectrum { processorRef, identity, snapshotStore, ticker, EditorClock::system(), emitter() };
    MeterPush meterPush { processorRef, scope, spectrum.activeSnapshot(), ticker, emitter() };
    NativeFunctions functions { identity, { &processorRef, &scope, &spectrum, &live } };

    // One relay per parameter but "simulate", which the page can neither read
    // nor set; named by the parameter ID.
    juce::WebSliderRelay hpFreqRelay { ParameterIds::hpFreq };
    juce::WebSliderRelay lpFreqRelay { ParameterIds::lpFreq };
    juce::WebComboBoxRelay bandModeRelay { ParameterIds::bandMode };
    juce::WebSliderRelay bandFreqRelay { ParameterIds::bandFreq };
    juce::WebSliderRelay bandQRelay { ParameterIds::bandQ };
    juce::WebSliderRelay bandGainRelay { ParameterIds::bandGain };
    juce::WebToggleButtonRelay trainerRelay { ParameterIds::trainer };
    juce::WebToggleButtonRelay polarityLeftRelay { ParameterIds::polarityLeft };
    juce::WebToggleButtonRelay polarityRightRelay { ParameterIds::polarityRight };
    juce::WebComboBoxRelay monitorRelay { ParameterIds::monitor };
    juce::WebSliderRelay outputGainRelay { ParameterIds::outputGain };
    juce::WebSliderRelay xoverLowRelay { ParameterIds::xoverLow };
    juce::WebSliderRelay xoverHighRelay { ParameterIds::xoverHigh };
    juce::WebComboBoxRelay xoverSlopeRelay { ParameterIds::xoverSlope };
    juce::WebSliderRelay xoverGainLowRelay { ParameterIds::xoverGainLow };
    juce::WebSliderRelay xoverGainMidRelay { ParameterIds::xoverGainMid };
    juce::WebSliderRelay xoverGainHighRelay { ParameterIds::xoverGainHigh };
    juce::WebToggleButtonRelay xoverSoloLowRelay { ParameterIds::xoverSoloLow };
    juce::WebToggleButtonRelay xoverSoloMidRelay { ParameterIds::xoverSoloMid };
    juce::WebToggleButtonRelay xoverSoloHighRelay { ParameterIds::xoverSoloHigh };
    juce::WebToggleButtonRelay levelMatchRelay { ParameterIds::levelMatch };
    juce::WebToggleButtonRelay listenSubRelay { ParameterIds::listen[0] };
    juce::WebToggleButtonRelay listenKickBassRelay { ParameterIds::listen[1] };
    juce::WebToggleButtonRelay listenLowMidRelay { ParameterIds::listen[2] };
    juce::WebToggleButtonRelay listenMidRelay { ParameterIds::listen[3] };
    juce::WebToggleButtonRelay listenPresenceRelay { ParameterIds::listen[4] };
    juce::WebToggleButtonRelay listenHighsRelay { ParameterIds::listen[5] };
    juce::WebToggleButtonRelay listenAirRelay { ParameterIds::listen[6] };
    juce::WebToggleButtonRelay trouble100Relay { ParameterIds::trouble[0] };
    juce::WebToggleButtonRelay trouble250Relay { ParameterIds::trouble[1] };
    juce::WebToggleButtonRelay trouble500Relay { ParameterIds::trouble[2] };
    juce::WebToggleButtonRelay trouble4kRelay { ParameterIds::trouble[3] };
    juce::WebToggleButtonRelay trouble6kRelay { ParameterIds::trouble[4] };
    juce::WebComboBoxRelay troubleCutRelay { ParameterIds::troubleCut };

    Browser browser { makeOptions() };

    // Each binds its relay to the parameter, without undo manager.
    juce::WebSliderParameterAttachment hpFreqAttachment { parameter (ParameterIds::hpFreq), hpFreqRelay, nullptr };
    juce::WebSliderParameterAttachment lpFreqAttachment { parameter (ParameterIds::lpFreq), lpFreqRelay, nullptr };
    juce::WebComboBoxParameterAttachment bandModeAttachment { parameter (ParameterIds::bandMode), bandModeRelay, nullptr };
    juce::WebSliderParameterAttachment bandFreqAttachment { parameter (ParameterIds::bandFreq), bandFreqRelay, nullptr };
    juce::WebSliderParameterAttachment bandQAttachment { parameter (ParameterIds::bandQ), bandQRelay, nullptr };
    juce::WebSliderParameterAttachment bandGainAttachment { parameter (ParameterIds::bandGain), bandGainRelay, nullptr };
    juce::WebToggleButtonParameterAttachment trainerAttachment { parameter (ParameterIds::trainer), trainerRelay, nullptr };
    juce::WebToggleButtonParameterAttachment polarityLeftAttachment { parameter (ParameterIds::polarityLeft), polarityLeftRelay, nullptr };
    juce::WebToggleButtonParameterAttachment polarityRightAttachment { parameter (ParameterIds::polarityRight), polarityRightRelay, nullptr };
    juce::WebComboBoxParameterAttachment monitorAttachment { parameter (ParameterIds::monitor), monitorRelay, nullptr };
    juce::WebSliderParameterAttachment outputGainAttachment { parameter (ParameterIds::outputGain), outputGainRelay, nullptr };
    juce::WebSliderParameterAttachment xoverLowAttachment { parameter (ParameterIds::xoverLow), xoverLowRelay, nullptr };
    juce::WebSliderParameterAttachment xoverHighAttachment { parameter (ParameterIds::xoverHigh), xoverHighRelay, nullptr };
    juce::WebComboBoxParameterAttachment xoverSlopeAttachment { parameter (ParameterIds::xoverSlope), xoverSlopeRelay, nullptr };
    juce::WebSliderParameterAttachment xoverGainLowAttachment { parameter (ParameterIds::xoverGainLow), xoverGainLowRelay, nullptr };
    juce::WebSliderParameterAttachment xoverGainMidAttachment { parameter (ParameterIds::xoverGainMid), xoverGainMidRelay, nullptr };
    juce::WebSliderParameterAttachment xoverGainHighAttachment { parameter (ParameterIds::xoverGainHigh), xoverGainHighRelay, nullptr };
    juce::WebToggleButtonParameterAttachment xoverSoloLowAttachment { parameter (ParameterIds::xoverSoloLow), xoverSoloLowRelay, nullptr };
    juce::WebToggleButtonParameterAttachment xoverSoloMidAttachment { parameter (ParameterIds::xoverSoloMid), xoverSoloMidRelay, nullptr };
    juce::WebToggleButtonParameterAttachment xoverSoloHighAttachment { parameter (ParameterIds::xoverSoloHigh), xoverSoloHighRelay, nullptr };
    juce::WebToggleButtonParameterAttachment levelMatchAttachment { parameter (ParameterIds::levelMatch), levelMatchRelay, nullptr };
    // The seven listen and five trouble toggles, in that order.
    juce::OwnedArray<juce::WebToggleButtonParameterAttachment> bandToggleAttachments;
    std::unique_ptr<juce::WebComboBoxParameterAttachment> troubleCutAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelorinAudioProcessorEditor)
};
