#include "BridgeSettings.h"

#include "AtomicFile.h"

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

    if (value.isDouble())
        number = static_cast<double> (value);
    else if (value.isString())
        number = static_cast<double> (value.toString().getLargeIntValue());
    else
        number = static_cast<double> (static_cast<juce::int64> (value));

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

    return juce::File (trimmed);
}

BridgeSettings BridgeSettings::load (const juce::File& settingsFile, juce::String* passedOver)
{
    BridgeSettings settings;
    const auto json = AtomicFile::readJson (settingsFile, maxFileBytes, passedOver);

    if (auto* object = json.getDynamicObject())
    {
        if (object->hasProperty ("port"))
            settings.port = portFrom (object->getProperty ("port"));

        if (auto folder = folderFrom (object->getProperty ("scriptDir").toString()))
            settings.customScriptDir = *folder;
    }

    return settings;
}

bool BridgeSettings::save (const juce::File& settingsFile) const
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("port", port);
    object->setProperty ("scriptDir", customScriptDir == juce::File() ? juce::String()
                                                                       : customScriptDir.getFullPathName());
    return AtomicFile::writeJson (settingsFile, juce::var (object.release()));
}
