// What the spectrum event carries from the stored snapshots, which sit above
// the spectrum: the snapshot functions answer it. The push asks once per push,
// in the order below. Message thread only.
#pragma once

#include "lib.h"

#include <juce_core/juce_core.h>

class SpectrumSnapshots
{
public:
    virtual ~SpectrumSnapshots() = default;

    /// Steps a running reference capture with the tick's meter snapshot;
    /// before the active reference is refreshed, so that a capture ending now
    /// is this push's reference.
    virtual void captureStep (const TarnMeters&) = 0;

    /// The frame's "snapshot" status object.
    virtual juce::var status() = 0;

    /// The frame's "snapshotTraces": one per loadable name of `names`, on
    /// `bins` bins of an analyser of `fftSize` points at `rate`, tilted by `slope`.
    virtual juce::var traces (const juce::StringArray& names, size_t bins, double rate, int fftSize, float slope,
                              bool crowd) = 0;
};
