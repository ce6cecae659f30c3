#include "VelorinAudioProcessorEditor.h"

#include "PageResources.h"

#include <csignal>
#if JUCE_LINUX
 #include <dlfcn.h>
 #include <fstream>
 #include <iterator>
 #include <pthread.h>
 #include <sys/prctl.h>
 #include <unistd.h>
#endif

#if JUCE_LINUX
namespace
{
// The signals the editor defers while its web view starts (see below).
sigset_t webViewStartSignals()
{
    sigset_t signals;
    sigemptyset (&signals);
    for (const int number : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
        sigaddset (&signals, number);
    return signals;
}

// The web view's helper process runs this same code: the standalone program
// starts itself again, and a host's plug-in is loaded into a small helper, both
// with this argument. When its parent ends without closing the view (a crash,
// a kill), the helper spins on its closed pipe at full speed for ever, so it
// asks the kernel to end it together with its parent. Runs while the code is
// loaded, before the helper's own main loop.
bool isWebViewHelperProcess()
{
    std::ifstream file ("/proc/self/cmdline", std::ios::binary);
    const std::string arguments ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    return arguments.find (std::string ("--juce-gtkwebkitfork-child") + '\0') != std::string::npos;
}

const bool webViewHelperEndsWithParent = []
{
    if (! isWebViewHelperProcess())
        return false;
    // The helper is started while the editor defers these signals (below), and
    // inherits that mask; the framework ends the helper with SIGTERM, which it
    // must therefore receive, or closing the window waits for it for ever.
    const auto deferred = webViewStartSignals();
    pthread_sigmask (SIG_UNBLOCK, &deferred, nullptr);

    prctl (PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) // the parent was already gone
        _exit (0);
    return true;
}();
} // namespace
#endif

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
    liveBridge.close();
    // The analysers the editor will hold are freed here, through the engine.
}

juce::WebBrowserComponent::Options VelorinAudioProcessorEditor::makeOptions()
{
    auto options = juce::WebBrowserComponent::Options {}
                       .withNativeIntegrationEnabled()
                       .withKeepPageLoadedWhenBrowserIsHidden();
    options = relays.withOptionsFrom (options, ParameterRelays::Group::main)
                  .withInitialisationData ("velorinVersion", JucePlugin_VersionString);

    for (const auto& entry : functions.table())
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

EditorTicker::Steps VelorinAudioProcessorEditor::tickSteps()
{
    EditorTicker::Steps steps;
    steps.isShowing = [this] { return browser.isShowing(); };
    steps.refreshPeers = [this] { identity.refreshPeers(); };
    // Still empty, filled in with their features: pushMeters (the
    // "velorinMeters" event), trackMatchTick and experimentTick (the Live
    // features) and pushSpectrum (the "velorinSpectrum" event).
    return steps;
}

void VelorinAudioProcessorEditor::timerCallback()
{
    ticker.tick();
}

void VelorinAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void VelorinAudioProcessorEditor::resized()
{
    browser.setBounds (0, 0, getWidth(), getHeight());
}

// On Linux the web view starts a helper process and waits for its window in a
// blocking read. A signal caught by a handler that does not restart system
// calls (the standalone program's Ctrl+C handler is one) breaks that read; the
// framework then kills the helper and waits for it to exit normally, forever,
// spinning on the main thread. While the web view is being made, such signals
// go to the process's other threads or wait until it exists.
struct VelorinAudioProcessorEditor::Browser::InterruptionsDeferred
{
   #if JUCE_LINUX
    InterruptionsDeferred()
    {
        const auto deferred = webViewStartSignals();
        pthread_sigmask (SIG_BLOCK, &deferred, &previous);
    }

    ~InterruptionsDeferred() { pthread_sigmask (SIG_SETMASK, &previous, nullptr); }

    sigset_t previous;
   #endif
};

VelorinAudioProcessorEditor::Browser::Browser (const Options& options)
    : Browser (options, InterruptionsDeferred {})
{
}

VelorinAudioProcessorEditor::Browser::Browser (const Options& options, const InterruptionsDeferred&)
    : juce::WebBrowserComponent (options)
{
   #if JUCE_LINUX
    // The framework loads WebKit into this process too, and WebKit's script
    // engine starts a thread of its own that never ends. When the framework
    // unloads the libraries at shutdown (program exit, or a host unloading the
    // plug-in), that thread wakes in unmapped code and the process crashes.
    // Marked never-unload, they stay until the process ends. No-op when the
    // framework did not load them.
    for (const char* library : { "libwebkit2gtk-4.1.so", "libjavascriptcoregtk-4.1.so",
                                 "libwebkit2gtk-4.0.so", "libjavascriptcoregtk-4.0.so" })
        dlopen (library, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
   #endif
}

bool VelorinAudioProcessorEditor::Browser::pageAboutToLoad (const juce::String& newURL)
{
    return PageResources::allowsNavigationTo (newURL);
}
