// The snapshot status object that the spectrum event carries: the stored
// snapshots, the one loaded as reference and the one wanted. No capture runs
// in this editor yet, so the capture keys read idle.
#pragma once

#include "ActiveSnapshot.h"

#include <vector>

/// {"list": [{"name", "created", "lufsI", "lufsS", "lra", "truePeak", "corr",
/// "rms", "peak", "source"} ...], "active", "wanted", "capturing", "name",
/// "progress", "waiting", "source"}
juce::var snapshotsState (const std::vector<Snapshot>& list, const ActiveSnapshot& active, const juce::String& wanted);
