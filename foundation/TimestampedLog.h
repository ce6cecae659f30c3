// The editor's trace: recent notable lines (the page's own trace lines,
// renames, experiment outcomes, debug dumps), each stamped with the local
// time, oldest first. Message thread only.
#pragma once

#include "EditorClock.h"

#include <deque>

class EditorTrace
{
public:
    static constexpr size_t maxLines = 600;

    explicit EditorTrace (EditorClock& clockToUse) : clock (clockToUse) {}

    /// Adds "HH:MM:SS " (local time, 24-hour clock) and the text as one line;
    /// beyond maxLines the oldest lines go.
    void append (const juce::String& text);

    const std::deque<juce::String>& lines() const noexcept { return traceLines; }

private:
    EditorClock& clock;
    std::deque<juce::String> traceLines;

    JUCE_DECLARE_NON_COPYABLE (EditorTrace)
};
