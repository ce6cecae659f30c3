// The editor's trace: recent notable lines (the page's own trace lines,
// renames, experiment outcomes, debug dumps), stamped by the editor's clock.
// Message thread only.
#pragma once

#include "EditorClock.h"
#include "TimestampedLog.h"

class EditorTrace final : public TimestampedLog
{
public:
    static constexpr size_t maxLines = 600;

    explicit EditorTrace (EditorClock& clock)
        : TimestampedLog (maxLines, [&clock] { return clock.now(); }) {}
};
