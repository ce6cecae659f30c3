#include "VelorinAudioProcessorEditor.h"

#include "EventScript.h"
#include "PageResources.h"
#include "WindowCapture.h"

VelorinAudioProcessorEditor::VelorinAudioProcessorEditor (VelorinAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p)
{
    addAndMakeVisible (browser);
    // The page's first request is for the root, which serves index.html.
    browser.goToURL (juce::WebBrowserComponent::getResourceProviderRoot());

    setResizable (true, true);
    setResizeLimits (900, 700, 2400, 1800);
    setSize (1180, 980);
    startTimer (33);
}

VelorinAudioProcessorEditor::~VelorinAudioProcessorEditor()
{
    stopTimer();
    // Before any member goes: bridge results for this editor are dropped from
    // here on, including the failures the bridge delivers while it is
    // destroyed with the last share.
    core.close();
}

juce::WebBrowserComponent::Options VelorinAudioProcessorEditor::makeOptions()
{
    auto options = juce::WebBrowserComponent::Options {}
                       .withNativeIntegrationEnabled()
                       .withKeepPageLoadedWhenBrowserIsHidden();
    options = relays.withOptionsFrom (options, ParameterRelays::Group::main)
                  .withInitialisationData ("velorinVersion", JucePlugin_VersionString);

    for (const auto& entry : core.functions.table())
        options = options.withNativeFunction (entry.name, entry.function);

    options = options.withResourceProvider ([resources = PageResources::embedded()] (const juce::String& path)
                                            { return PageResources::resolveResource (path, resources); });
    options = relays.withOptionsFrom (options, ParameterRelays::Group::bandToggles);

   #if JUCE_WINDOWS
    using Options = juce::WebBrowserComponent::Options;
    const auto dataFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("Ombrafex")
                                .getChildFile ("Velorin");
    options = options.withBackend (Options::Backend::webview2)
                  .withWinWebView2Options (Options::WinWebView2 {}
                                               .withUserDataFolder (dataFolder)
                                               .withBackgroundColour (juce::Colour (backgroundColour))
                                               .withStatusBarDisabled()
                                               .withBuiltInErrorPageDisabled());
   #endif

    return options;
}

EmitEvent VelorinAudioProcessorEditor::emitter()
{
    // What emitEventIfBrowserIsVisible does, but a tick's scripts are held to
    // run as one (timerCallback) and each is pure ASCII (eventScript).
    return [this] (const juce::Identifier& event, const juce::var& payload)
    {
        if (! browser.isVisible())
            return;
        auto script = eventScript (event, payload);
        if (heldScripts != nullptr)
            heldScripts->add (std::move (script));
        else
            browser.evaluateJavascript (script);
    };
}

juce::Image VelorinAudioProcessorEditor::pictureOfWindow()
{
    return WindowCapture::capture (*this);
}

void VelorinAudioProcessorEditor::timerCallback()
{
    // A tick's events go to the page as one script: every script the web view
    // runs costs a round trip through its helper process and WebKit's.
    juce::StringArray scripts;
    heldScripts = &scripts;
    const juce::ScopeGuard release { [this] { heldScripts = nullptr; } };
    core.ticker.tick();
    if (! scripts.isEmpty())
        browser.evaluateJavascript (scriptsInTurn (scripts));
}

void VelorinAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void VelorinAudioProcessorEditor::resized()
{
    browser.setBounds (0, 0, getWidth(), getHeight());
}

VelorinAudioProcessorEditor::Browser::Browser (const Options& options)
    : Browser (options, LinuxWebViewProcess::EndingSignalsDeferred {})
{
}

// The signals stay deferred until the framework's part of the web view is made.
VelorinAudioProcessorEditor::Browser::Browser (const Options& options,
                                               const LinuxWebViewProcess::EndingSignalsDeferred&)
    : juce::WebBrowserComponent (options)
{
    LinuxWebViewProcess::keepWebKitLoaded();
}

bool VelorinAudioProcessorEditor::Browser::pageAboutToLoad (const juce::String& newURL)
{
    return PageResources::allowsNavigationTo (newURL);
}
