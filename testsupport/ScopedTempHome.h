// Points HOME and XDG_CONFIG_HOME at a fresh temporary folder for the life of
// the object: only for tests of the code that reads them (UserFolders).
#pragma once

#include "TempFolder.h"

#include <cstdlib>
#include <optional>
#include <string>

class ScopedTempHome
{
public:
    ScopedTempHome()
        : oldHome (read ("HOME")), oldConfig (read ("XDG_CONFIG_HOME"))
    {
        ::setenv ("HOME", home().getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", config().getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTempHome()
    {
        restore ("HOME", oldHome);
        restore ("XDG_CONFIG_HOME", oldConfig);
    }

    juce::File home() const { return root.root(); }
    juce::File config() const { return home().getChildFile ("config"); }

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
    TempFolder root;
};
