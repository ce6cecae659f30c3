// The main of the benchmarks whose callbacks arrive on JUCE's message thread:
// the benchmarks run on a thread of their own while the main thread runs the
// message loop, so callbacks arrive the way they do in a host.
#pragma once

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <thread>

inline int runBenchmarksBesideMessageLoop (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    std::thread runner ([]
    {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });

    juce::MessageManager::getInstance()->runDispatchLoop();
    runner.join();
    return 0;
}
