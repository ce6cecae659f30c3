// A host that closes its last window and quits at once: it queues a few
// requests on the process's shared bridge, lets go of it and returns from
// main, where the framework shuts down as it does when a host unloads the
// plug-in. Used by live_bridge_test to check that what was asked still
// reaches Live as the process ends.
//
//     bridge_quit_helper PORT FOLDER COUNT [unloaded-without-shutdown]
//
// With the last word the host unloads the library without the framework's
// shutdown: what is left then must not hold the process's end (static
// destructors run under the loader's lock on the product's platform).
#include "SharedBridge.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <memory>

// A library unloaded without the framework's shutdown keeps its framework
// here, still reachable, as a library's globals are.
juce::ScopedJuceInitialiser_GUI* neverShutDown = nullptr;

int main (int argc, char** argv)
{
    if (argc != 4 && argc != 5)
        return 2;

    // The plug-in's framework, up for as long as the host holds the plug-in.
    auto framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

    const juce::File folder (juce::String::fromUTF8 (argv[2]));
    auto bridge = getSharedBridge ({ folder.getChildFile ("config"), folder.getChildFile ("Documents") });
    bridge->setPort (std::atoi (argv[1]));

    for (int i = 0, count = std::atoi (argv[3]); i < count; ++i)
        bridge->request ("put_back_" + juce::String (i), {}, nullptr, 6000);

    bridge.reset();
    if (argc == 5)
        neverShutDown = framework.release(); // only static destructors run
    return 0;
}
