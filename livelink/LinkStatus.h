// The state of the Live link as the page and the debug dump see it.
#pragma once

#include <juce_core/juce_core.h>

struct LinkStatus
{
    bool connected = false;
    juce::String status { "disconnected" }; ///< "connected", "connecting" or "disconnected"
    juce::String liveVersion;               ///< from the last successful "hello"
    juce::String remoteVersion;             ///< the script's version from that "hello"
    juce::String lastError;                 ///< empty after a successful request
    int port = 0;
    juce::String bundledVersion;            ///< the version this build installs
    juce::String installedVersion;          ///< see ScriptInstaller::installedVersion; empty: none installed
    bool installed = false;
    juce::String scriptDir;                 ///< Remote Scripts folder in use
    juce::String defaultScriptDir;
    juce::String platform;

    /// An object with the keys in the order the page and the dump expect:
    /// connected, status, liveVersion, remoteVersion, lastError, port,
    /// bundledVersion, installedVersion, installed, scriptDir,
    /// defaultScriptDir, platform.
    juce::var toVar() const;

    /// "windows", "mac" or "linux": the platform this build runs on.
    static juce::String currentPlatform();
};
