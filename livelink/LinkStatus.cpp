/*
 * Builds the juce::var object that the page and the debug dump read from a LinkStatus, and names
 * the platform this build was compiled for.
 */
#include "LinkStatus.h"

juce::var LinkStatus::toVar() const
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("connected", connected);
    object->setProperty ("status", status);
    object->setProperty ("liveVersion", liveVersion);
    object->setProperty ("remoteVersion", remoteVersion);
    object->setProperty ("lastError", lastError);
    object->setProperty ("port", port);
    object->setProperty ("bundledVersion", bundledVersion);
    object->setProperty ("installedVersion", installedVersion);
    object->setProperty ("installed", installed);
    object->setProperty ("scriptDir", scriptDir);
    object->setProperty ("defaultScriptDir", defaultScriptDir);
    object->setProperty ("platform", platform);
    // The var takes over the object, so release gives up the unique_ptr's ownership and the object
    // is not freed twice.
    return juce::var (object.release());
}

juce::String LinkStatus::currentPlatform()
{
   #if JUCE_WINDOWS
    return "windows";
   #elif JUCE_MAC
    return "mac";
   #else
    return "linux";
   #endif
}
