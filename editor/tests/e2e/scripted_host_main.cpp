// A console host for the end-to-end test: the plug-in's own code (linked, as
// the deliverables link it) in one or more instances, each with its editor in
// a window titled "Velorin instance N", fed real-time audio by one thread as a
// host's audio callback does. The test drives it with lines on standard input
// and gets one answer line for each on standard output:
//
//   eval N SCRIPT      runs SCRIPT (one line) in instance N's page; answers
//                      "ok JSON" with the script's value, or "error TEXT"
//   param N ID VALUE   sets parameter ID of instance N to VALUE (its own unit,
//                      for a choice the index); answers "ok"
//   wave N PERIOD PHASE
//                      instance N's input becomes a 220 Hz tone whose level
//                      follows 0.5 + 0.4 sin(2 pi (t / PERIOD + PHASE)), t being
//                      the monotonic clock in seconds; answers "ok"
//   value N ID         answers "ok VALUE": parameter ID of instance N in its own unit
//   where N            answers "ok X Y WIDTH HEIGHT": instance N's editor on
//                      the screen
//   close N            closes instance N's window and editor, as a host does
//                      when the producer closes the plug-in's window; the
//                      instance plays on; answers "ok"
//   quit               closes the editors, then the instances; answers "ok"
//
// "ready" comes first, once every window shows. Usage: velorin_scripted_host [instances]
#include "ConsoleHostParts.h"
#include "VelorinAudioProcessor.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using ConsoleHost::answer;
using ConsoleHost::blockSize;
using ConsoleHost::sampleRate;

juce::WebBrowserComponent* findWebView (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* view = dynamic_cast<juce::WebBrowserComponent*> (child))
            return view;
        if (auto* inner = findWebView (*child))
            return inner;
    }
    return nullptr;
}

struct Instance
{
    explicit Instance (int number)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() };
        layout.outputBuses = { juce::AudioChannelSet::stereo() };
        processor->setBusesLayout (layout);
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        buffer.setSize (4, blockSize);

        editor.reset (processor->createEditorIfNeeded());
        window = std::make_unique<juce::DocumentWindow> ("Velorin instance " + juce::String (number),
                                                         juce::Colours::black, 0);
        window->setUsingNativeTitleBar (false);
        window->setContentNonOwned (editor.get(), true);
        window->setTopLeftPosition (10 + 40 * (number - 1), 10 + 40 * (number - 1));
        window->setVisible (true);
    }

    ~Instance()
    {
        close();
        processor->releaseResources();
    }

    void close()
    {
        if (window != nullptr)
            window->clearContentComponent();
        window.reset();
        editor.reset();
    }

    /// One block of input as the audio thread sees it, at `seconds` on the monotonic clock.
    void processBlock (double seconds)
    {
        buffer.clear();
        wave.fill (buffer, 2, seconds);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    std::unique_ptr<VelorinAudioProcessor> processor = std::make_unique<VelorinAudioProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
    juce::AudioBuffer<float> buffer;
    ConsoleHost::LevelWave wave;
};

class ScriptedHost
{
public:
    explicit ScriptedHost (int count)
    {
        for (int n = 1; n <= count; ++n)
            instances.push_back (std::make_unique<Instance> (n));
        audio = std::thread ([this] { runAudio(); });
    }

    ~ScriptedHost()
    {
        audioRuns = false;
        audio.join();
        instances.clear();
    }

    /// Handles one line on the message thread; false once the host should end.
    bool handle (const juce::String& line)
    {
        return ConsoleHost::handleInstanceLine (line, instances, [] (const juce::String& command, Instance& instance,
                                                                     const juce::String& arguments)
        {
            if (command == "close")
            {
                instance.close();
                answer ("ok");
            }
            else if (instance.editor == nullptr && command == "eval")
                answer ("error instance's window is closed");
            else if (command == "eval")
                evaluate (instance, arguments);
            else if (command == "value")
                answerValue (instance, arguments);
            else if (command == "param")
                setParameter (instance, arguments.upToFirstOccurrenceOf (" ", false, false),
                              arguments.fromFirstOccurrenceOf (" ", false, false).getFloatValue());
            else
                return false;
            return true;
        });
    }

private:
    static void evaluate (Instance& instance, const juce::String& script)
    {
        auto* view = findWebView (*instance.editor);
        if (view == nullptr)
        {
            answer ("error the editor has no web view");
            return;
        }
        view->evaluateJavascript (script, [] (juce::WebBrowserComponent::EvaluationResult result) {
            if (const auto* value = result.getResult())
                answer ("ok " + juce::JSON::toString (*value, true));
            else
                answer ("error " + (result.getError() != nullptr ? result.getError()->message : juce::String ("no result")));
        });
    }

    static void answerValue (Instance& instance, const juce::String& id)
    {
        if (auto* parameter = instance.processor->getParameters().getParameter (id))
            answer ("ok " + juce::String (parameter->convertFrom0to1 (parameter->getValue())));
        else
            answer ("error no parameter " + id);
    }

    static void setParameter (Instance& instance, const juce::String& id, float value)
    {
        auto* parameter = instance.processor->getParameters().getParameter (id);
        if (parameter == nullptr)
        {
            answer ("error no parameter " + id);
            return;
        }
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        answer ("ok");
    }

    void runAudio()
    {
        ConsoleHost::runAtDevicePace (audioRuns, [this] (double now) {
            for (auto& instance : instances)
                instance->processBlock (now);
        });
    }

    std::vector<std::unique_ptr<Instance>> instances;
    std::atomic<bool> audioRuns { true };
    std::thread audio;
};

// A JUCE application, as the standalone program is: the web view's helper
// process is this program started again with the framework's own arguments,
// which the application's main hands to the helper's entry point.
class ScriptedHostApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "velorin_scripted_host"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        const auto count = commandLine.isEmpty() ? 1 : juce::jlimit (1, 4, commandLine.getIntValue());
        host = std::make_unique<ScriptedHost> (count);
        answer ("ready");

        reader = ConsoleHost::readLinesOntoMessageThread (handleLine);
    }

    void shutdown() override
    {
        host.reset();
        reader.detach(); // it may wait on input that never comes
        answer ("ok");
    }

    void systemRequestedQuit() override { quit(); }
    void anotherInstanceStarted (const juce::String&) override {}

private:
    static void handleLine (const juce::String& text)
    {
        auto* app = dynamic_cast<ScriptedHostApplication*> (juce::JUCEApplication::getInstance());
        if (app == nullptr || app->host == nullptr || app->quitting)
            return;
        if (! app->host->handle (text))
        {
            app->quitting = true;
            quit();
        }
    }

    std::unique_ptr<ScriptedHost> host;
    std::thread reader;
    bool quitting = false;
};

juce::JUCEApplicationBase* createApplication() { return new ScriptedHostApplication(); }
} // namespace

// What START_JUCE_APPLICATION writes, which code built for a plug-in may not use.
int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
