// A VST3 host for the window test: loads the built bundle, opens the plug-in's
// editor in a window titled "Velorin VST3 editor", and on SIGTERM (or after
// the given number of seconds) closes the editor and the plug-in the way a
// host does, then exits 0.
//
// Usage: velorin_editor_host <bundle> [seconds]
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <csignal>
#include <cstdio>

// After every JUCE header: Xlib's macros (None, Bool, Status) clash with JUCE.
#include "XErrorGuard.h"

namespace
{
std::atomic<bool> stopRequested { false };

void requestStop (int) { stopRequested = true; }

class EditorWindow final : public juce::DocumentWindow
{
public:
    explicit EditorWindow (juce::AudioProcessorEditor& editor)
        : juce::DocumentWindow ("Velorin VST3 editor", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (false);
        setContentNonOwned (&editor, true);
        setResizable (true, false);
        setTopLeftPosition (20, 20);
        setVisible (true);
    }

    void closeButtonPressed() override { stopRequested = true; }
};

int run (const juce::String& bundle, int seconds)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());

    juce::OwnedArray<juce::PluginDescription> types;
    juce::VST3PluginFormat vst3;
    vst3.findAllTypesForFile (types, bundle);
    if (types.isEmpty())
    {
        std::fprintf (stderr, "no plug-in in %s\n", bundle.toRawUTF8());
        return 2;
    }

    juce::String error;
    auto plugin = formats.createPluginInstance (*types[0], 48000.0, 512, error);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "cannot load the plug-in: %s\n", error.toRawUTF8());
        return 2;
    }

    auto* editor = plugin->createEditorIfNeeded();
    if (editor == nullptr)
    {
        std::fprintf (stderr, "the plug-in opened no editor\n");
        return 2;
    }

    {
        EditorWindow window (*editor);
        std::printf ("editor open: %d x %d\n", editor->getWidth(), editor->getHeight());
        std::fflush (stdout);

        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000u;
        while (! stopRequested && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        window.clearContentComponent();
    }

    // As a host closes a view: the editor goes first, then the plug-in.
    delete editor;
    plugin.reset();
    std::printf ("closed\n");
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <bundle> [seconds]\n", argv[0]);
        return 2;
    }
    std::signal (SIGTERM, requestStop);
    std::signal (SIGINT, requestStop);
    survivePluginXErrors();

    juce::ScopedJuceInitialiser_GUI juce;
    return run (juce::String::fromUTF8 (argv[1]), argc > 2 ? juce::String (argv[2]).getIntValue() : 60);
}
