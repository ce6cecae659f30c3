// A clock the test sets and advances by hand.
#pragma once

#include "EditorClock.h"

class FakeClock final : public EditorClock
{
public:
    juce::uint32 counterMs = 0;
    double highResMs = 0;
    juce::Time localTime;

    juce::uint32 millisecondCounter() override { return counterMs; }
    double highResolutionMs() override { return highResMs; }
    juce::Time now() override { return localTime; }

    /// Both counters move on; the 32-bit one wraps as the real one does.
    void advance (juce::uint32 ms)
    {
        counterMs += ms;
        highResMs += ms;
    }
};
