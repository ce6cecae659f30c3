// Runs JUCE's message loop on the calling thread, which must be the message
// thread (the tests' main thread), until `done` returns true; false when
// boundMs passed first. The bridge posts its results to that loop.
#pragma once

#include <juce_events/juce_events.h>

#include <functional>

inline bool pumpUntil (const std::function<bool()>& done, int boundMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (boundMs);

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}
