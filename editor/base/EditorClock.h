// The clocks the editor reads, behind one interface so that tests can drive
// the timer steps and the trace with a clock of their own.
#pragma once

#include <juce_core/juce_core.h>

class EditorClock
{
public:
    virtual ~EditorClock() = default;

    /// The framework's 32-bit millisecond counter; it wraps after about 49 days.
    virtual juce::uint32 millisecondCounter() = 0;

    /// A high-resolution time stamp in milliseconds, for measuring costs.
    virtual double highResolutionMs() = 0;

    /// The local wall-clock time, for trace lines.
    virtual juce::Time now() = 0;

    /// The process's real clocks.
    static EditorClock& system();
};
