// The window of one plug-in instance: the embedded page in a web view, the
// parameter relays that offer a page the parameters (the page shipped binds
// none), and the 33 ms timer.
// What the editor runs lives in EditorCore, which needs no window; this class
// only wires it to the web view, and says so in the window when the page does
// not come up (see PageWatch).
#pragma once

#include "EditorCore.h"
#include "LinuxWebViewProcess.h"
#include "PageWatch.h"
#include "ParameterRelays.h"
#include "SharedBridge.h"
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
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override;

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
    /// A web view of its own, loading the page.
    std::unique_ptr<Browser> makeBrowser();
    void pageCalledIn();
    void takeStep (PageWatch::Step);
    /// Sends the timer's events through the web view, which drops them while hidden.
    EmitEvent emitter();
    /// The debug dump's picture of this window.
    juce::Image pictureOfWindow();
    /// Where the emitter holds its scripts during a tick; none outside one.
    juce::StringArray* heldScripts = nullptr;
    /// Where the debug dump asked for in the window without a page went.
    juce::String dumpNote;

    // Members are destroyed in reverse order, which the lifetimes rely on: the
    // web view goes before the relays it was built from, every attachment
    // before its relay, and the core (with its bridge share) last of all.
    VelorinAudioProcessor& processorRef;
    EditorCore core { { processorRef, EditorClock::system(), UserFolders::productData(),
                        getSharedBridge ({ UserFolders::productData(), UserFolders::documents() }), emitter(),
                        [this] { return browser != nullptr && browser->isShowing(); },
                        [this] { return pictureOfWindow(); } } };

    // One relay per parameter but "simulate", which the page can neither read
    // nor set; named by the parameter ID.
    ParameterRelays relays;

    PageWatch pageWatch { EditorClock::system(), PageWatch::defaultBoundMs };
    /// Replaced once by a fresh one when its page does not come up.
    std::unique_ptr<Browser> browser = makeBrowser();

    ParameterRelays::Attachments attachments { relays, processorRef.getParameters() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelorinAudioProcessorEditor)
};
