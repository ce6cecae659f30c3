// The stored snapshots that the spectrum event overlays on the live spectrum,
// each loaded once and kept while its name stays in the overlay list.
// Message thread.
#pragma once

#include "Snapshot.h"
#include "SnapshotStore.h"
#include "SpectrumCurves.h"

#include <juce_core/juce_core.h>

#include <vector>

class SnapshotTraces
{
public:
    explicit SnapshotTraces (const SnapshotStore& store);

    /// {"name", "avg"[, "bandsL", "bandsR"]} per loadable name of `names`, in
    /// list order; "avg" is the snapshot's spectrum on `bins` bins of an
    /// analyser of `fftSize` points at `rate`, tilted by `slope`.
    juce::var trace (const juce::StringArray& names, size_t bins, double rate, int fftSize, float slope, bool crowd);

    /// Forgets what was loaded for this name, so the next traces read its file
    /// again: after this editor deleted, renamed or recaptured it.
    void forget (const juce::String& name);

private:
    struct Entry
    {
        juce::String name;
        Snapshot snapshot;
        bool valid = false;
        std::vector<float> curve;
        SpectrumCurves::Bands bandsL {}, bandsR {};
        bool bandsDone = false;
    };

    const SnapshotStore& store;
    std::vector<Entry> entries;
};
