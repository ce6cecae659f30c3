#include "ScriptInstaller.h"

#include "AtomicFile.h"
#include "UserFileReader.h"
#include "VelorinScript.h"

#include <cstring>

namespace
{
const char* const scriptFileName = "__init__.py";

juce::String textOf (std::string_view bytes)
{
    return juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
}
} // namespace

std::string_view findBundledScript()
{
    for (int i = 0; i < VelorinScript::namedResourceListSize; ++i)
    {
        if (std::strcmp (VelorinScript::originalFilenames[i], scriptFileName) != 0)
            continue;

        int size = 0;

        if (auto* data = VelorinScript::getNamedResource (VelorinScript::namedResourceList[i], size))
            return { data, static_cast<size_t> (size) };
    }

    return {};
}

juce::String parseBridgeVersion (const juce::String& scriptText)
{
    const juce::String marker ("BRIDGE_VERSION = \"");
    const auto start = scriptText.indexOf (marker);

    if (start < 0)
        return {};

    return scriptText.substring (start + marker.length()).upToFirstOccurrenceOf ("\"", false, false).trim();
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

juce::String ScriptInstaller::installedVersion (const juce::File& remoteScripts)
{
    const auto file = scriptFolderIn (remoteScripts).getChildFile (scriptFileName);

    if (! file.existsAsFile())
        return {};

    // Something lies there; what cannot be read without waiting, or is far
    // larger than the script, carries no version.
    const auto contents = UserFileReader::read (file, maxScriptBytes);
    const auto version = contents.bytes ? parseBridgeVersion (juce::String::createStringFromData (contents.bytes->data(), (int) contents.bytes->size()))
                                        : juce::String();
    return version.isEmpty() ? juce::String ("unknown") : version;
}

juce::String ScriptInstaller::bundledVersion() const
{
    return parseBridgeVersion (textOf (script));
}

bool ScriptInstaller::install (const juce::File& remoteScripts, juce::String& error) const
{
    if (script.empty())
    {
        error = "The bundled script is missing from this build.";
        return false;
    }

    const auto folder = scriptFolderIn (remoteScripts);

    if (const auto created = folder.createDirectory(); created.failed())
    {
        error = "Could not create " + folder.getFullPathName() + ": " + created.getErrorMessage();
        return false;
    }

    const auto file = folder.getChildFile (scriptFileName);

    if (! AtomicFile::replaceWith (file, script))
    {
        error = "Could not write " + file.getFullPathName();
        return false;
    }

    // The compiled copy of the old script must not outlive it. With false,
    // deleteRecursively removes a link itself, never what the link points to.
    folder.getChildFile ("__pycache__").deleteRecursively (false);
    return true;
}
