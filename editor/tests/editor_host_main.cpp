// A VST3 host for the window tests: loads the built bundle in one or more
// instances, opens each one's editor in a window titled "Velorin VST3 editor"
// (side by side), and on SIGTERM (or after the given number of seconds)
// closes the editors and the plug-ins the way a host does, then exits 0.
// SIGUSR1 closes every editor and opens them all again at once, as a producer
// closes and reopens a plug-in's window; each opening prints a line
// "editor open: W x H".
//
// Usage: velorin_editor_host <bundle> [seconds] [instances]
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

// After every JUCE header: Xlib's macros (None, Bool, Status) clash with JUCE.
#include "XErrorGuard.h"

namespace
{
std::atomic<bool> stopRequested { false };
std::atomic<bool> reopenRequested { false };

void requestStop (int) { stopRequested = true; }
void requestReopen (int) { reopenRequested = true; }

class EditorWindow final : public juce::DocumentWindow
{
public:
    EditorWindow (juce::AudioProcessorEditor& editor, int place)
        : juce::DocumentWindow ("Velorin VST3 editor", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (false);
        setContentNonOwned (&editor, true);
        setResizable (true, false);
        // Side by side in rows of two, so that a screenshot of one shows no other.
        setTopLeftPosition (20 + (place % 2) * (getWidth() + 20), 20 + (place / 2) * (getHeight() + 20));
        setVisible (true);
    }

    void closeButtonPressed() override { stopRequested = true; }
};

/// One plug-in instance and, while it is open, its editor in a window.
struct Instance
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioProcessorEditor* editor = nullptr;
    std::unique_ptr<EditorWindow> window;

    bool open (int place)
    {
        editor = plugin->createEditorIfNeeded();
        if (editor == nullptr)
            return false;
        window = std::make_unique<EditorWindow> (*editor, place);
        std::printf ("editor open: %d x %d\n", editor->getWidth(), editor->getHeight());
        std::fflush (stdout);
        return true;
    }

    /// As a host closes a view: the window lets go of the editor, which goes next.
    void close()
    {
        if (window != nullptr)
            window->clearContentComponent();
        window.reset();
        delete editor;
        editor = nullptr;
    }
};

int run (const juce::String& bundle, int seconds, int count)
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

    std::vector<Instance> instances ((size_t) count);
    for (auto& instance : instances)
    {
        juce::String error;
        instance.plugin = formats.createPluginInstance (*types[0], 48000.0, 512, error);
        if (instance.plugin == nullptr)
        {
            std::fprintf (stderr, "cannot load the plug-in: %s\n", error.toRawUTF8());
            return 2;
        }
    }

    const auto openAll = [&instances]
    {
        for (size_t i = 0; i < instances.size(); ++i)
            if (! instances[i].open ((int) i))
                return false;
        return true;
    };

    if (! openAll())
    {
        std::fprintf (stderr, "the plug-in opened no editor\n");
        return 2;
    }

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000u;
    while (! stopRequested && juce::Time::getMillisecondCounter() < end)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        if (reopenRequested.exchange (false))
        {
            for (auto& instance : instances)
                instance.close();
            if (! openAll())
            {
                std::fprintf (stderr, "the plug-in opened no editor again\n");
                return 2;
            }
        }
    }

    // The editors go first, then the plug-ins.
    for (auto& instance : instances)
        instance.close();
    instances.clear();
    std::printf ("closed\n");
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <bundle> [seconds] [instances]\n", argv[0]);
        return 2;
    }
    std::signal (SIGTERM, requestStop);
    std::signal (SIGINT, requestStop);
    std::signal (SIGUSR1, requestReopen);
    survivePluginXErrors();

    juce::ScopedJuceInitialiser_GUI juce;
    return run (juce::String::fromUTF8 (argv[1]), argc > 2 ? juce::String (argv[2]).getIntValue() : 60,
                argc > 3 ? juce::jlimit (1, 4, juce::String (argv[3]).getIntValue()) : 1);
}
