#include "ScriptInstaller.h"

#include "AtomicFile.h"
#include "UserFileReader.h"
#include "VelorinScript.h"

#include <algorithm>

namespace
{
const char* const initFileName = "__init__.py";

juce::String textOf (std::string_view bytes)
{
    return juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
}

bool holds (const ScriptPackage& package, const juce::String& name)
{
    return std::any_of (package.begin(), package.end(), [&] (const ScriptFile& file) { return file.name == name; });
}

// What an older script left that the package does not have: its modules,
// compiled ones beside them, and the compiled cache, which must not outlive
// the sources it was made from. Anything else in the folder stays.
void removeWhatThePackageLacks (const juce::File& folder, const ScriptPackage& package)
{
    // With false, deleteRecursively removes a link itself, never what the link points to.
    folder.getChildFile ("__pycache__").deleteRecursively (false);

    for (const auto& child : folder.findChildFiles (juce::File::findFiles, false))
        if (child.hasFileExtension ("py;pyc") && ! holds (package, child.getFileName()))
            child.deleteFile();
}
} // namespace

const ScriptPackage& bundledScriptPackage()
{
    static const ScriptPackage package = []
    {
        ScriptPackage files;

        for (int i = 0; i < VelorinScript::namedResourceListSize; ++i)
        {
            int size = 0;
            const auto* data = VelorinScript::getNamedResource (VelorinScript::namedResourceList[i], size);
            files.push_back ({ VelorinScript::originalFilenames[i], { data, static_cast<size_t> (size) } });
        }

        return files;
    }();

    return package;
}

juce::String parseBridgeVersion (const juce::String& scriptText)
{
    const juce::String marker ("BRIDGE_VERSION = \"");
    const auto start = scriptText.indexOf (marker);

    if (start < 0)
        return {};

    return scriptText.substring (start + marker.length()).upToFirstOccurrenceOf ("\"", false, false).trim();
}

ScriptInstaller::ScriptInstaller (const ScriptPackage& scriptPackage) : package (scriptPackage)
{
    for (const auto& file : package)
        if (file.name == initFileName)
            init = file.bytes;

    jassert (init.data() != nullptr);
}

juce::File ScriptInstaller::defaultRemoteScriptsFolder (const juce::File& documents)
{
    return documents
        .getChildFile ("Ableton")
        .getChildFile ("User Library")
        .getChildFile ("Remote Scripts");
}

juce::File ScriptInstaller::scriptFolderIn (const juce::File& remoteScripts)
{
    return remoteScripts.getChildFile ("VelorinLive");
}

juce::String ScriptInstaller::installedVersion (const juce::File& remoteScripts) const
{
    const auto folder = scriptFolderIn (remoteScripts);
    const auto initFile = folder.getChildFile (initFileName);

    if (! initFile.existsAsFile())
        return {};

    // Something lies there; what cannot be read without waiting, or is far
    // larger than the script, carries no version.
    const auto installedInit = UserFileReader::read (initFile, maxScriptBytes);
    const auto version = installedInit.bytes ? parseBridgeVersion (textOf (*installedInit.bytes)) : juce::String();

    if (version.isEmpty())
        return "unknown";

    // Another version already says to install again. The same version may
    // still be an older script of a single file, or an install cut short:
    // Live runs this build's script only when every module lies there as
    // the build ships it.
    if (version != bundledVersion())
        return version;

    bool changed = false;

    for (const auto& file : package)
    {
        const auto installed = file.name == initFileName ? installedInit
                                                         : UserFileReader::read (folder.getChildFile (file.name), maxScriptBytes);

        if (! installed.bytes)
            return version + " (incomplete)";

        changed = changed || *installed.bytes != file.bytes;
    }

    return changed ? version + " (changed)" : version;
}

juce::String ScriptInstaller::bundledVersion() const
{
    return parseBridgeVersion (textOf (init));
}

bool ScriptInstaller::install (const juce::File& remoteScripts, juce::String& error) const
{
    const auto folder = scriptFolderIn (remoteScripts);

    if (const auto created = folder.createDirectory(); created.failed())
    {
        error = "Could not create " + folder.getFullPathName() + ": " + created.getErrorMessage();
        return false;
    }

    // __init__.py, which carries the version, goes last: an install cut short
    // leaves the old version's file, and the status says to install again.
    std::vector<const ScriptFile*> order;
    for (const auto& file : package)
        order.push_back (&file);
    std::stable_partition (order.begin(), order.end(), [] (const ScriptFile* file) { return file->name != initFileName; });

    for (const auto* file : order)
    {
        const auto target = folder.getChildFile (file->name);

        if (! AtomicFile::replaceWith (target, file->bytes))
        {
            error = "Could not write " + target.getFullPathName();
            return false;
        }
    }

    removeWhatThePackageLacks (folder, package);
    return true;
}
