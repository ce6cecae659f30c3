/*
 * Decides the per-user folders from the framework's special locations on Windows and macOS, and
 * from the XDG variables elsewhere. The product's data and cache live in an Ombrafex/Velorin
 * subfolder. The standalone settings sit in a Velorin folder directly in application data.
 * createOwnerOnly makes each missing folder on a path itself, so every folder it makes is 0700.
 */
#include "UserFolders.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <cstring>
 #include <sys/stat.h>
#endif

namespace
{
// The product's own folder in a per-user folder.
juce::File productFolderIn (const juce::File& folder)
{
    return folder.getChildFile ("Ombrafex").getChildFile ("Velorin");
}

#if ! JUCE_WINDOWS && ! JUCE_MAC
// The folder an XDG variable names when it names an absolute one, else its
// default in the home folder.
juce::File xdgFolder (const char* variable, const char* inHome)
{
    const auto xdg = juce::SystemStats::getEnvironmentVariable (variable, {});
    // An empty or relative value falls back to the folder in the home folder, as "relative/cfg"
    // and the empty string do in the tests.
    if (juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (inHome);
}
#endif
} // namespace

namespace UserFolders
{
juce::File applicationData()
{
   #if JUCE_WINDOWS || JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #else
    return xdgFolder ("XDG_CONFIG_HOME", ".config");
   #endif
}

juce::File productData()
{
    return productFolderIn (applicationData());
}

juce::File standaloneSettings()
{
    return applicationData().getChildFile ("Velorin");
}

juce::File cache()
{
   #if JUCE_WINDOWS || JUCE_MAC
    // On Windows and macOS the cache shares the application-data folder, so productCache and
    // productData are then the same folder.
    return applicationData();
   #else
    return xdgFolder ("XDG_CACHE_HOME", ".cache");
   #endif
}

juce::File productCache()
{
    return productFolderIn (cache());
}

juce::File documents()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

juce::Result createOwnerOnly (const juce::File& folder)
{
   #if JUCE_WINDOWS
    return folder.createDirectory();
   #else
    if (folder.isDirectory())
        return juce::Result::ok();

    // Parents come first, recursively, so each missing ancestor is made 0700 as well; the
    // recursion stops at the root, whose parent is itself.
    if (const auto parent = folder.getParentDirectory(); parent != folder)
        if (const auto made = createOwnerOnly (parent); made.failed())
            return made;

    // EEXIST is let through because another process may make the folder in between; the check
    // below then decides.
    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return juce::Result::fail (std::strerror (errno));

    // Something of that name that is not a folder, such as a file, fails with the system's ENOTDIR
    // message.
    return folder.isDirectory() ? juce::Result::ok() : juce::Result::fail (std::strerror (ENOTDIR));
   #endif
}
} // namespace UserFolders
