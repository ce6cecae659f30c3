// A host that closes its last window and quits at once: it queues a few
// requests on the process's shared bridge, lets go of it and returns from
// main. Used by live_bridge_test to check that what was asked still reaches
// Live as the process ends.
//
//     bridge_quit_helper PORT FOLDER COUNT
#include "LiveBridge.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc != 4)
        return 2;

    const juce::File folder (juce::String::fromUTF8 (argv[2]));
    auto bridge = getSharedBridge ({ folder.getChildFile ("config"), folder.getChildFile ("Documents") });
    bridge->setPort (std::atoi (argv[1]));

    for (int i = 0, count = std::atoi (argv[3]); i < count; ++i)
        bridge->request ("put_back_" + juce::String (i), {}, nullptr, 6000);

    bridge.reset();
    return 0;
}
