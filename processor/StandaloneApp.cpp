// The standalone program's application object. It differs from the
// framework's default only in where the settings file lives: in the product's
// folder under the application-data folder, saved 3 s after a change.
#include "UserFolders.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
class VelorinStandaloneApp final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        juce::PropertiesFile::Options options;
        options.applicationName = JucePlugin_Name;
        options.filenameSuffix = ".settings";
        options.millisecondsBeforeSaving = 3000;
        const auto folder = UserFolders::standaloneSettings();
        folder.createDirectory();
        settings = std::make_unique<juce::PropertiesFile> (
            folder.getChildFile (juce::String (JucePlugin_Name) + ".settings"), options);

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
