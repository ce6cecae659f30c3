// Recent lines, each stamped "HH:MM:SS " with the local time (24-hour clock),
// oldest first, never more than a fixed number: beyond it the oldest go. The
// editor's trace and the Live bridge's log are two of these. Not thread-safe:
// its owner guards it when several threads use it.
#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <functional>

class TimestampedLog
{
public:
    /// Gives the local time for the stamps; tests pass a clock of their own.
    using Now = std::function<juce::Time()>;

    explicit TimestampedLog (size_t maxLinesToKeep, Now nowToUse = &juce::Time::getCurrentTime)
        : limit (maxLinesToKeep), now (std::move (nowToUse)) {}

    /// Adds the stamp and the text as one line.
    void append (const juce::String& text);

    const std::deque<juce::String>& lines() const noexcept { return stampedLines; }

private:
    const size_t limit;
    Now now;
    std::deque<juce::String> stampedLines;

    JUCE_DECLARE_NON_COPYABLE (TimestampedLog)
};
