// A console VST3 host for the end-to-end test: the built bundle, loaded as a
// host loads it, in one or more instances in this one process, each with its
// editor in a window titled "Velorin bundle N", side by side, fed real-time
// audio by one thread as a host's audio callback does. The bundle brings its
// own copy of the framework, so nothing here reaches into its page: the test
// drives the page with real clicks and key presses. Lines on standard input,
// one answer line on standard output for each:
//
//   param N ID VALUE   sets parameter ID of instance N to VALUE (its own unit,
//                      for a choice the index); answers "ok"
//   wave N PERIOD PHASE
//                      instance N's input becomes the level wave the scripted
//                      host's command of that name gives; answers "ok"
//   where N            answers "ok X Y WIDTH HEIGHT": instance N's editor on
//                      the screen
//   quit               closes the editors, then the instances; answers "ok"
//
// "ready" comes first, once every window shows.
// Usage: velorin_bundle_e2e_host <bundle> [instances]
#include "ConsoleHostParts.h"
#include "ExpectedParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <csignal>
#include <memory>
#include <vector>

// After every JUCE header: Xlib's macros (None, Bool, Status) clash with JUCE.
#include "XErrorGuard.h"

namespace
{
using ConsoleHost::answer;
using ConsoleHost::blockSize;
using ConsoleHost::sampleRate;

std::atomic<bool> stopRequested { false };

void requestStop (int) { stopRequested = true; }

struct Instance
{
    Instance (std::unique_ptr<juce::AudioPluginInstance> loaded, int number) : plugin (std::move (loaded))
    {
        // Main input, the reference input and the output, as a host asks for them.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() };
        layout.outputBuses = { juce::AudioChannelSet::stereo() };
        plugin->setBusesLayout (layout);
        plugin->prepareToPlay (sampleRate, blockSize);
        buffer.setSize (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), blockSize);

        editor = plugin->createEditorIfNeeded();
        if (editor == nullptr)
            return;
        window = std::make_unique<juce::DocumentWindow> ("Velorin bundle " + juce::String (number),
                                                         juce::Colours::black, 0);
        window->setUsingNativeTitleBar (false);
        window->setContentNonOwned (editor, true);
        // Side by side, so that a click or a key press meant for one never lands on the other.
        window->setTopLeftPosition (10 + (number - 1) * (window->getWidth() + 20), 10);
        window->setVisible (true);
    }

    /// As a host closes a view: the editor goes first, then the plug-in.
    void close()
    {
        if (window != nullptr)
            window->clearContentComponent();
        window.reset();
        delete editor;
        editor = nullptr;
        plugin->releaseResources();
        plugin.reset();
    }

    void processBlock (double seconds)
    {
        buffer.clear();
        wave.fill (buffer, 2, seconds);
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioProcessorEditor* editor = nullptr;
    std::unique_ptr<juce::DocumentWindow> window;
    juce::AudioBuffer<float> buffer;
    ConsoleHost::LevelWave wave;
};

/// The plug-in's parameter of that ID. A host sees the parameters in the
/// plug-in's order under numeric IDs, so the ID names its place.
juce::AudioProcessorParameter* parameterOf (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    const auto& parameters = plugin.getParameters();
    for (int i = 0; i < (int) std::size (expectedHostOrder) && i < parameters.size(); ++i)
        if (id == expectedHostOrder[i].id)
            return parameters[i];
    return nullptr;
}

class BundleHost
{
public:
    BundleHost (const juce::String& bundle, int count)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle);
        if (types.isEmpty())
        {
            error = "no plug-in in " + bundle;
            return;
        }
        for (int n = 1; n <= count; ++n)
        {
            auto plugin = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
            if (plugin == nullptr)
                return;
            instances.push_back (std::make_unique<Instance> (std::move (plugin), n));
            if (instances.back()->editor == nullptr)
            {
                error = "the plug-in opened no editor";
                return;
            }
        }
        audio = std::thread ([this] {
            ConsoleHost::runAtDevicePace (audioRuns, [this] (double now) {
                for (auto& instance : instances)
                    instance->processBlock (now);
            });
        });
    }

    ~BundleHost()
    {
        audioRuns = false;
        if (audio.joinable())
            audio.join();
        for (auto& instance : instances)
            instance->close();
    }

    juce::String error;

    /// Handles one line on the message thread; false once the host should end.
    bool handle (const juce::String& line)
    {
        return ConsoleHost::handleInstanceLine (line, instances, [] (const juce::String& command, Instance& instance,
                                                                     const juce::String& arguments)
        {
            if (command != "param")
                return false;
            setParameter (instance, arguments.upToFirstOccurrenceOf (" ", false, false),
                          arguments.fromFirstOccurrenceOf (" ", false, false).getFloatValue());
            return true;
        });
    }

private:
    static void setParameter (Instance& instance, const juce::String& id, float value)
    {
        auto* parameter = parameterOf (*instance.plugin, id);
        if (parameter == nullptr)
        {
            answer ("error no parameter " + id);
            return;
        }
        // A choice or a switch reaches the host as steps; anything else by its text.
        const int steps = parameter->getNumSteps();
        const auto normalised = parameter->isDiscrete() && steps > 1
                                    ? juce::jlimit (0.0f, 1.0f, value / (float) (steps - 1))
                                    : parameter->getValueForText (juce::String (value));
        parameter->setValueNotifyingHost (normalised);
        answer ("ok");
    }

    std::vector<std::unique_ptr<Instance>> instances;
    std::atomic<bool> audioRuns { true };
    std::thread audio;
};

std::unique_ptr<BundleHost> host;
bool quitting = false;

void handleLine (const juce::String& text)
{
    if (host != nullptr && ! quitting && ! host->handle (text))
        quitting = true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <bundle> [instances]\n", argv[0]);
        return 2;
    }
    std::signal (SIGTERM, requestStop);
    std::signal (SIGINT, requestStop);
    survivePluginXErrors();

    juce::ScopedJuceInitialiser_GUI juce;
    host = std::make_unique<BundleHost> (juce::String::fromUTF8 (argv[1]),
                                         argc > 2 ? juce::jlimit (1, 4, juce::String (argv[2]).getIntValue()) : 1);
    if (host->error.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", host->error.toRawUTF8());
        host.reset();
        return 2;
    }
    answer ("ready");

    auto reader = ConsoleHost::readLinesOntoMessageThread (handleLine);
    while (! quitting && ! stopRequested)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    host.reset();
    reader.detach();
    answer ("ok");
    return 0;
}
