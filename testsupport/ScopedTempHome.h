// Points HOME and XDG_CONFIG_HOME at a fresh temporary folder for the life of
// the object, so that settings, the Documents folder and installs land there.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <unistd.h>
#include <optional>
#include <string>

class ScopedTempHome
{
public:
    ScopedTempHome()
        : oldHome (read ("HOME")), oldConfig (read ("XDG_CONFIG_HOME"))
    {
        // mkdtemp creates the folder atomically: test processes running side
        // by side never share one.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("velorin-livelink-XXXXXX").getFullPathName().toStdString();
        root = juce::File (::mkdtemp (pattern.data()));
        ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", config().getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTempHome()
    {
        restore ("HOME", oldHome);
        restore ("XDG_CONFIG_HOME", oldConfig);
        root.deleteRecursively();
    }

    juce::File home() const { return root; }
    juce::File config() const { return root.getChildFile ("config"); }

    ScopedTempHome (const ScopedTempHome&) = delete;
    ScopedTempHome& operator= (const ScopedTempHome&) = delete;

private:
    static std::optional<std::string> read (const char* name)
    {
        if (auto* value = std::getenv (name))
            return std::string (value);
        return std::nullopt;
    }

    static void restore (const char* name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

    std::optional<std::string> oldHome, oldConfig;
    juce::File root;
};
