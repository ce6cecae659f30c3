#include "VelorinAudioProcessorEditor.h"

#include "EventScript.h"
#include "PageResources.h"
#include "WindowCapture.h"

namespace
{
// A light blue that no edge of its letters on the window's colour mixes into
// the grey the window tests look for.
constexpr juce::uint32 sentenceColour = 0xFFDCE3FF;
} // namespace

VelorinAudioProcessorEditor::VelorinAudioProcessorEditor (VelorinAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p)
{
    addAndMakeVisible (*browser);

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

    // Any call from the page shows that it came up.
    for (const auto& entry : core.functions.table())
        options = options.withNativeFunction (entry.name, [this, function = entry.function] (const juce::Array<juce::var>& arguments,
                                                                                             juce::WebBrowserComponent::NativeFunctionCompletion completion)
                                              {
                                                  pageCalledIn();
                                                  function (arguments, std::move (completion));
                                              });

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
        if (browser == nullptr || ! browser->isVisible())
            return;
        auto script = eventScript (event, payload);
        if (heldScripts != nullptr)
            heldScripts->add (std::move (script));
        else
            browser->evaluateJavascript (script);
    };
}

juce::Image VelorinAudioProcessorEditor::pictureOfWindow()
{
    return WindowCapture::capture (*this);
}

std::unique_ptr<VelorinAudioProcessorEditor::Browser> VelorinAudioProcessorEditor::makeBrowser()
{
    auto made = std::make_unique<Browser> (makeOptions());
    // The page's first request is for the root, which serves index.html.
    made->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
    return made;
}

void VelorinAudioProcessorEditor::pageCalledIn()
{
    if (pageWatch.hasCalledIn())
        return;
    const auto wasGivenUp = pageWatch.hasGivenUp();
    pageWatch.pageCalledIn();
    if (wasGivenUp)
    {
        core.trace.append ("page: came up after all");
        browser->setVisible (true);
        repaint();
    }
}

void VelorinAudioProcessorEditor::takeStep (PageWatch::Step step)
{
    const auto seconds = juce::String (pageWatch.getBoundMs() / 1000.0, 1);
    if (step == PageWatch::Step::freshWebView)
    {
        core.trace.append ("page: no call from the page within " + seconds + " s; loading it in a fresh web view");
        // The old one goes first: the relays follow one web view at a time.
        browser.reset();
        browser = makeBrowser();
        addAndMakeVisible (*browser);
        resized();
    }
    else if (step == PageWatch::Step::giveUp)
    {
        core.trace.append ("page: no call from the fresh web view either within " + seconds + " s; saying so in the window");
        browser->setVisible (false);
        setWantsKeyboardFocus (true);
        repaint();
    }
}

void VelorinAudioProcessorEditor::timerCallback()
{
    takeStep (pageWatch.tick());

    // A tick's events go to the page as one script: every script the web view
    // runs costs a round trip through its helper process and WebKit's.
    juce::StringArray scripts;
    heldScripts = &scripts;
    const juce::ScopeGuard release { [this] { heldScripts = nullptr; } };
    core.ticker.tick();
    if (! scripts.isEmpty())
        browser->evaluateJavascript (scriptsInTurn (scripts));
}

void VelorinAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
    if (! pageWatch.hasGivenUp())
        return;

    // The page holds the window's whole face; without it, a plain word instead of a blank.
    auto text = juce::String ("Velorin's page did not load.\n\n"
                              "Close this window and open it again. If it stays like this, "
                              "press Ctrl+Shift+D and send us the debug dump it writes.");
    if (dumpNote.isNotEmpty())
        text << "\n\n" << dumpNote;
    g.setColour (juce::Colour (sentenceColour));
    g.setFont (juce::FontOptions (18.0f));
    g.drawFittedText (text, getLocalBounds().reduced (getWidth() / 6, getHeight() / 4), juce::Justification::centred, 12);
}

void VelorinAudioProcessorEditor::resized()
{
    browser->setBounds (0, 0, getWidth(), getHeight());
}

bool VelorinAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // The page answers Ctrl+Shift+D itself; here only while it is missing.
    const auto modifiers = key.getModifiers();
    if (! pageWatch.hasGivenUp() || ! modifiers.isCtrlDown() || ! modifiers.isShiftDown()
        || juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode()) != 'D')
        return false;

    const auto reply = core.debugDump.writeDump ({});
    dumpNote = reply["ok"] ? "The debug dump is in " + reply["dir"].toString()
                           : reply["error"].toString();
    repaint();
    return true;
}

void VelorinAudioProcessorEditor::mouseDown (const juce::MouseEvent&)
{
    // Without the page nothing else takes the keyboard for Ctrl+Shift+D.
    if (pageWatch.hasGivenUp())
        grabKeyboardFocus();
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
