// A host that closes its last window and quits at once: it queues a few
// requests on the process's shared bridge, lets go of it and shuts the
// framework down, as a host does when it removes the last instance. Used by
// live_bridge_test and live_end_to_end_test to check that what must reach
// Live still does as the process ends, and that the shutdown holds the
// message thread (inside Live, Live's main thread) only briefly: it writes
// "held N" (milliseconds the shutdown took) on standard output.
//
//     bridge_quit_helper PORT FOLDER COUNT [unloaded-without-shutdown | REQUESTS]
//
// COUNT requests "put_back_0", "put_back_1", ... that must reach Live, or,
// with REQUESTS (a JSON file: an array of {"type", "params", "mustReachLive"}),
// those. With "unloaded-without-shutdown" the host unloads the library
// without the framework's shutdown: what is left then must not hold the
// process's end (static destructors run under the loader's lock on the
// product's platform). With "again" the framework has shut down once before
// (the host removed every instance, then added one): COUNT ordinary requests
// go after the release, and the host waits for their answers ("answered N",
// the successes) before it quits.
#include "SharedBridge.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

// A library unloaded without the framework's shutdown keeps its framework
// here, still reachable, as a library's globals are.
juce::ScopedJuceInitialiser_GUI* neverShutDown = nullptr;

int main (int argc, char** argv)
{
    if (argc != 4 && argc != 5)
        return 2;
    const juce::String last = argc == 5 ? juce::String::fromUTF8 (argv[4]) : juce::String();
    const bool unloadedWithoutShutdown = last == "unloaded-without-shutdown";
    const bool again = last == "again";
    const juce::File folder (juce::String::fromUTF8 (argv[2]));
    const LiveBridge::Folders folders { folder.getChildFile ("config"), folder.getChildFile ("Documents") };

    if (again)
    {
        // The first time, a bridge with work left went to the drain, which the
        // framework's shutdown then ended.
        juce::ScopedJuceInitialiser_GUI before;
        auto first = getSharedBridge (folders);
        first->setPort (std::atoi (argv[1]));
        first->request ("before", {}, nullptr, 6000);
        first.reset();
    }

    // The plug-in's framework, up for as long as the host holds the plug-in.
    auto framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

    auto bridge = getSharedBridge (folders);
    bridge->setPort (std::atoi (argv[1]));
    const int count = std::atoi (argv[3]);

    if (again)
    {
        auto answered = std::make_shared<int> (0);
        auto ended = std::make_shared<int> (0);
        for (int i = 0; i < count; ++i)
            bridge->request ("ask_" + juce::String (i), {}, [answered, ended] (const LiveBridge::Result& r)
                             {
                                 ++*ended;
                                 *answered += r.ok ? 1 : 0;
                             }, 6000);
        bridge.reset();
        for (int i = 0; i < 200 && *ended < count; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        std::printf ("answered %d\n", *answered);
    }
    else if (last.isNotEmpty() && ! unloadedWithoutShutdown)
    {
        const auto requests = juce::JSON::parse (juce::File (last));
        if (! requests.isArray())
            return 3;
        for (const auto& r : *requests.getArray())
            bridge->request (r["type"].toString(), r["params"], nullptr, 20000, (bool) r["mustReachLive"]);
    }
    else
    {
        for (int i = 0; i < count; ++i)
            bridge->request ("put_back_" + juce::String (i), {}, nullptr, 6000, true);
    }

    bridge.reset(); // when "again", gone already
    if (unloadedWithoutShutdown)
    {
        neverShutDown = framework.release(); // only static destructors run
        return 0;
    }
    const auto start = juce::Time::getMillisecondCounterHiRes();
    framework.reset();
    std::printf ("held %d\n", (int) (juce::Time::getMillisecondCounterHiRes() - start + 0.5));
    return 0;
}
