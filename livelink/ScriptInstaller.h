// Installs the control-surface script that every build carries (a resource
// set of its own, never served to the page) into a Remote Scripts folder, as
// the package <folder>/VelorinLive/, and tells which version lies there and
// whether it is this build's package, every module of it.
#pragma once

#include <juce_core/juce_core.h>

#include <string_view>
#include <vector>

/// One file of the script's package: its name in the package's folder and
/// its bytes.
struct ScriptFile
{
    juce::String name;
    std::string_view bytes;
};

/// Every file of the script's package, its __init__.py (which carries
/// BRIDGE_VERSION) among them.
using ScriptPackage = std::vector<ScriptFile>;

/// The package the build embeds, every file recorded from the folder
/// livelink/script/VelorinLive; it lives for ever.
const ScriptPackage& bundledScriptPackage();

/// The text between `BRIDGE_VERSION = "` and the next double quote (the rest
/// of the text when there is none), trimmed; empty when the marker is absent.
juce::String parseBridgeVersion (const juce::String& scriptText);

class ScriptInstaller
{
public:
    /// `package` must outlive the installer and hold an __init__.py.
    explicit ScriptInstaller (const ScriptPackage& package);

    /// <documents>/Ableton/User Library/Remote Scripts, where Live looks for
    /// user scripts.
    static juce::File defaultRemoteScriptsFolder (const juce::File& documents);

    /// <remoteScripts>/VelorinLive
    static juce::File scriptFolderIn (const juce::File& remoteScripts);

    /// A file beyond this is not one of the package's.
    static constexpr size_t maxScriptBytes = 1024 * 1024;

    /// The version of the script installed under `remoteScripts`, read from
    /// its __init__.py: empty when there is no such file (a folder of that
    /// name counts as none), "unknown" when the file carries no version or is
    /// no regular file of at most maxScriptBytes. When it carries this
    /// package's version, every file of the package must lie there as this
    /// package has it: else the version is followed by " (incomplete)" when a
    /// file is missing (an older script of a single file, or an install cut
    /// short) or by " (changed)" when one differs. Files the package does not
    /// have do not count; Live never imports them.
    juce::String installedVersion (const juce::File& remoteScripts) const;

    /// The version of the script this installer writes; empty without one.
    juce::String bundledVersion() const;

    /// Creates <remoteScripts>/VelorinLive with every missing folder above it
    /// and writes each file of the package there, each one replacing the old
    /// file in one rename, __init__.py last; then deletes the Python files the
    /// package does not have (an older script's) and the stale compiled cache
    /// __pycache__ (without following links out of it). On failure returns
    /// false and sets `error` to a sentence for the user; on success leaves
    /// `error` as it was.
    bool install (const juce::File& remoteScripts, juce::String& error) const;

private:
    const ScriptPackage& package;
    std::string_view init; // the package's __init__.py
};
