// The window of one plug-in instance: the embedded page in a web view, the
// parameter relays that bind the page to the parameters, the page's native
// functions, and the 33 ms timer that drives everything periodic. The logic
// lives in plain classes (EditorTicker, InstanceIdentity, NativeFunctions,
// PageResources, BridgeShare); this class only wires them to the web view.
#pragma once

#include "BridgeShare.h"
#include "EditorTicker.h"
#include "EditorTrace.h"
#include "InstanceIdentity.h"
#include "NativeFunctions.h"
#include "ParameterRelays.h"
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
        struct InterruptionsDeferred;
        Browser (const Options&, const InterruptionsDeferred&);
    };

    void timerCallback() override;
    juce::WebBrowserComponent::Options makeOptions();
    EditorTicker::Steps tickSteps();

    // Members are destroyed in reverse order, which the lifetimes rely on: the
    // web view goes before the relays it was built from, every attachment
    // before its relay, and the bridge share last of all.
    VelorinAudioProcessor& processorRef;
    BridgeShare liveBridge { getSharedBridge() };
    // The find-my-track and experiment records, the scope settings and the
    // analyser settings join here with their features.
    EditorTicker ticker { EditorClock::system(), processorRef.getEngine(), tickSteps() };
    EditorTrace trace { EditorClock::system() };
    // The spectrum state and the peer analysers join here.
    InstanceIdentity identity { processorRef, trace };
    // The capture state, the active snapshot, the space analysers and the key
    // capture state join here.
    NativeFunctions functions { identity };

    // One relay per parameter but "simulate", which the page can neither read
    // nor set; named by the parameter ID.
    ParameterRelays relays;

    Browser browser { makeOptions() };

    ParameterRelays::Attachments attachments { relays, processorRef.getParameters() };

    // Readout buffers of the meter event, allocated once and reused every tick.
    std::vector<float> scopeBuffer = std::vector<float> (1024, 0.0f);
    std::vector<float> waveBuffer = std::vector<float> (2400, 0.0f);
    std::vector<float> waveRefBuffer = std::vector<float> (2400, 0.0f);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelorinAudioProcessorEditor)
};
