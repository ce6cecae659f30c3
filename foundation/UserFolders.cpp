#include "UserFolders.h"

namespace UserFolders
{
juce::File applicationData()
{
   #if JUCE_WINDOWS || JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #else
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    if (juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
   #endif
}

juce::File productData()
{
    return applicationData().getChildFile ("Ombrafex").getChildFile ("Velorin");
}

juce::File standaloneSettings()
{
    return applicationData().getChildFile ("Velorin");
}

juce::File documents()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}
} // namespace UserFolders
