// The Live link's settings file, live-bridge.json, as the bridge reads it:
// what it takes is in range and text, and saves and loads again unchanged.
#include "BridgeSettings.h"
#include "FuzzCheck.h"

#include <cstdint>

// The input becomes live-bridge.json in this process's own fuzz folder, replacing whatever the
// previous run left there.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = BridgeSettings::fileIn (fuzzFolder());
    file.replaceWithData (data, size);

    // Any bytes at all must load, and what loads must hold: a port in range, and a script folder
    // that is either empty or a full path whose name is text.
    const auto settings = BridgeSettings::load (file);
    fuzzCheck (settings.port >= BridgeSettings::minPort && settings.port <= BridgeSettings::maxPort, "port out of range");
    fuzzCheck (settings.customScriptDir == juce::File()
                   || juce::File::isAbsolutePath (settings.customScriptDir.getFullPathName()),
               "a script folder that is no full path");
    fuzzCheck (BridgeSettings::isText (settings.customScriptDir.getFullPathName()), "a script folder that is not text");
    fuzzCheck (! settings.scriptDirNotText || settings.customScriptDir == juce::File(),
               "a script folder taken although its name is not text");

    // A round trip then checks that saving and loading again changes neither value and never sets
    // the not-text flag, since only text folders are ever kept.
    fuzzCheck (settings.save (file), "the settings could not be written");
    const auto again = BridgeSettings::load (file);
    fuzzCheck (again.port == settings.port, "the port changed on a round trip");
    fuzzCheck (! again.scriptDirNotText, "a saved script folder that is not text");
    fuzzCheck (again.customScriptDir == settings.customScriptDir, "the script folder changed on a round trip");
    return 0;
}
