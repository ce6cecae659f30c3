// The standalone program's application object. It differs from the
// framework's default only in where the settings file lives: in the product's
// folder under the application-data folder, saved 3 s after a change.
#include "UserFileReader.h"
#include "UserFolders.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>

namespace
{
// The framework turns Ctrl+C into a quit; a plain kill, a logout or a closed
// terminal (SIGTERM, SIGHUP) would end the program without saving. The handler
// only raises a flag (all a signal handler may do); a timer on the message
// thread quits the ordinary way, which saves. The signal may be handled on any
// of the program's threads, so the flag is an atomic, and a lock-free one, the
// only kind a signal handler may touch.
std::atomic<bool> endRequested { false };
static_assert (std::atomic<bool>::is_always_lock_free);

extern "C" void requestEnd (int) { endRequested.store (true); }

// The settings hold the window, the audio device and the plug-in's state; a
// file this large is none of ours.
constexpr size_t maxSettingsBytes = 16 * 1024 * 1024;

// The framework's settings file reads whatever stands at its path, whole and
// at once: a FIFO there would hang the start for ever, a huge file stall it.
// Such a thing is moved aside (never deleted) and the program starts with its
// defaults.
void setAsideUnlessSettings (const juce::File& file)
{
    const auto contents = UserFileReader::read (file, maxSettingsBytes);
    if (contents.passedOver.isEmpty())
        return;
    const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable").getNonexistentSibling (false);
    const bool moved = std::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0;
    std::cerr << "Velorin: " << file.getFullPathName() << " was not read (" << contents.passedOver << ")"
              << (moved ? "; it is now " + aside.getFullPathName() : juce::String ("; it could not be moved aside"))
              << "; starting with the default settings." << std::endl;
}

class VelorinStandaloneApp final : public juce::JUCEApplication,
                                   private juce::Timer
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
       #if JUCE_LINUX || JUCE_BSD
        struct sigaction action {};
        action.sa_handler = requestEnd;
        action.sa_flags = SA_RESTART;
        sigemptyset (&action.sa_mask);
        sigaction (SIGTERM, &action, nullptr);
        sigaction (SIGHUP, &action, nullptr);
        startTimer (100);
       #endif

        juce::PropertiesFile::Options options;
        options.applicationName = JucePlugin_Name;
        options.filenameSuffix = ".settings";
        options.millisecondsBeforeSaving = 3000;
        const auto folder = UserFolders::standaloneSettings();
        UserFolders::createOwnerOnly (folder);
        const auto settingsFile = folder.getChildFile (juce::String (JucePlugin_Name) + ".settings");
        setAsideUnlessSettings (settingsFile);
        settings = std::make_unique<juce::PropertiesFile> (settingsFile, options);

        auto holder = std::make_unique<juce::StandalonePluginHolder> (settings.get(), false);
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            headlessHolder = std::move (holder); // no display: run the audio without a window
            return;
        }
        window = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            std::move (holder));
        window->setVisible (true);
    }

    void shutdown() override
    {
        stopTimer();
        // Every way out saves, an interrupt from the terminal included.
        saveState();
        headlessHolder = nullptr;
        window = nullptr;
        if (settings != nullptr)
            settings->saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        saveState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        else
            quit();
    }

private:
    void timerCallback() override
    {
        if (endRequested.load())
        {
            stopTimer();
            quit();
        }
    }

    void saveState()
    {
        if (headlessHolder != nullptr)
            headlessHolder->savePluginState();
        if (window != nullptr)
            window->pluginHolder->savePluginState();
    }

    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    std::unique_ptr<juce::StandalonePluginHolder> headlessHolder;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new VelorinStandaloneApp(); }
