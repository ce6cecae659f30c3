// The snapshot status object that the snapshot functions answer and the
// spectrum event and the debug dump carry: the stored snapshots, the one
// loaded as reference, the one wanted and the capture that runs.
#pragma once

#include "ActiveReference.h"

#include <vector>

/// The capture that runs, as the status shows it.
struct CaptureStatus
{
    bool capturing = false; ///< also while a Live-driven capture waits for Live
    juce::String name;
    double progress = 0;    ///< 0..1
    bool waiting = false;   ///< a Live-driven capture waits for the transport to reach its start
    juce::String source;
    juce::String error;     ///< why the last finished capture was not saved; empty once one starts again
};

/// {"list": [{"name", "created", "lufsI", "lufsS", "lra", "truePeak", "corr",
/// "rms", "peak", "source"} ...], "active", "wanted", "capturing", "name",
/// "progress", "waiting", "source", "error"}
juce::var snapshotsState (const std::vector<Snapshot>& list, const ActiveReference& active, const juce::String& wanted,
                          const CaptureStatus& capture = {});
