// Installs the control-surface script that every build carries (a resource
// set of its own, never served to the page) into a Remote Scripts folder, as
// <folder>/VelorinLive/__init__.py, and reads back which version lies there.
#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

/// The embedded script: the bytes of the resource recorded as "__init__.py",
/// or an empty view when the build holds none.
std::string_view findBundledScript();

/// The text between `BRIDGE_VERSION = "` and the next double quote (the rest
/// of the text when there is none), trimmed; empty when the marker is absent.
juce::String parseBridgeVersion (const juce::String& scriptText);

class ScriptInstaller
{
public:
    /// `script` must outlive the installer; the embedded one lives forever.
    explicit ScriptInstaller (std::string_view scriptBytes = findBundledScript()) : script (scriptBytes) {}

    /// <documents>/Ableton/User Library/Remote Scripts, where Live looks for
    /// user scripts.
    static juce::File defaultRemoteScriptsFolder (const juce::File& documents);

    /// <remoteScripts>/VelorinLive
    static juce::File scriptFolderIn (const juce::File& remoteScripts);

    /// The bundled script is under 40 KB; a file beyond this is not one of ours.
    static constexpr size_t maxScriptBytes = 1024 * 1024;

    /// The version of the script installed under `remoteScripts`: empty when
    /// there is no such file (a folder of that name counts as none), "unknown"
    /// when the file carries no version or is no regular file of at most
    /// maxScriptBytes.
    static juce::String installedVersion (const juce::File& remoteScripts);

    /// The version of the script this installer writes; empty without one.
    juce::String bundledVersion() const;

    /// Creates <remoteScripts>/VelorinLive with every missing folder above it,
    /// replaces __init__.py with the script and deletes the stale
    /// __pycache__ beside it (without following links out of it). On failure
    /// returns false and sets `error` to a sentence for the user; on success
    /// leaves `error` as it was.
    bool install (const juce::File& remoteScripts, juce::String& error) const;

private:
    std::string_view script;
};
