/*
 * The Live link's settings are read and written here. load starts from the defaults and replaces
 * the port or the script folder only when the file's value is usable; a folder name that is not
 * text only sets a flag. portFrom clamps any port to the allowed range, folderFrom accepts only
 * full paths, and isText rejects control characters. save writes both values back through
 * AtomicFile.
 */
#include "BridgeSettings.h"

#include "AtomicFile.h"
#include "ValidUtf8.h"

#include <cmath>

juce::File BridgeSettings::fileIn (const juce::File& productData)
{
    return productData.getChildFile ("live-bridge.json");
}

int BridgeSettings::portFrom (const juce::var& value)
{
    // Through 64-bit and double so that 1e12 or 2^32 + 9879 cannot wrap into
    // a plausible port.
    double number = 0.0;

    // A string "70000" becomes 70000 and clamps to 65535. An int64 of 2^32 + 9879 stays 4294977175
    // and clamps to 65535 rather than wrapping to 9879.
    if (value.isDouble())
        number = static_cast<double> (value);
    else if (value.isString())
        number = static_cast<double> (value.toString().getLargeIntValue());
    else
        number = static_cast<double> (static_cast<juce::int64> (value));

    // A NaN fails every comparison inside jlimit and would reach the int cast, so it is mapped to
    // minPort first.
    if (std::isnan (number))
        return minPort;

    return static_cast<int> (juce::jlimit (static_cast<double> (minPort), static_cast<double> (maxPort), number));
}

std::optional<juce::File> BridgeSettings::folderFrom (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return juce::File();

    // A leading "~" would be expanded by juce::File to some home folder; the
    // user must name the folder in full.
    if (! juce::File::isAbsolutePath (trimmed) || trimmed.startsWithChar ('~'))
        return std::nullopt;

    // The framework drops a trailing separator, which may leave white space
    // at the end that the next reading would trim.
    auto folder = juce::File (trimmed);

    // For "/a/ /", the framework drops the separator to give "/a/ ", trimming gives "/a/", and the
    // next File gives "/a". The loop ends once the name no longer changes.
    while (folder.getFullPathName() != folder.getFullPathName().trim())
        folder = juce::File (folder.getFullPathName().trim());

    return folder;
}

bool BridgeSettings::isText (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (! isValidUtf8 (trimmed.toRawUTF8()))
        return false;

    // Code points below 0x20 (tab and line breaks included) are rejected, as are 0x7f through
    // 0x9f.
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); c < 0x20 || (c >= 0x7f && c < 0xa0))
            return false;

    return true;
}

BridgeSettings BridgeSettings::load (const juce::File& settingsFile, juce::String* passedOver)
{
    BridgeSettings settings;
    const auto json = AtomicFile::readJson (settingsFile, maxFileBytes, passedOver);

    if (auto* object = json.getDynamicObject())
    {
        if (object->hasProperty ("port"))
            settings.port = portFrom (object->getProperty ("port"));

        const auto scriptDir = object->getProperty ("scriptDir").toString();

        // A relative or "~" folder is left at the default without setting the flag; only a name
        // that is not text sets it.
        if (! isText (scriptDir))
            settings.scriptDirNotText = true;
        else if (auto folder = folderFrom (scriptDir))
            settings.customScriptDir = *folder;
    }

    return settings;
}

bool BridgeSettings::save (const juce::File& settingsFile) const
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("port", port);
    // The default folder is saved as an empty string, which folderFrom reads back as an empty
    // File.
    object->setProperty ("scriptDir", customScriptDir == juce::File() ? juce::String()
                                                                       : customScriptDir.getFullPathName());
    return AtomicFile::writeJson (settingsFile, juce::var (object.release()));
}
