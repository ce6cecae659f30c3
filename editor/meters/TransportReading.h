// The host's transport as the processor last saw it, read once from its
// atomics, and written as the "transport" object of the meter event and of
// the debug dump. Message thread; the audio thread writes the atomics
// meanwhile, so one reading may mix two blocks.
#pragma once

#include "TransportState.h"

#include <juce_core/juce_core.h>

struct TransportReading
{
    bool playing = false;
    double bpm = 0, ppq = 0, barStart = 0;
    int sigNum = 4, sigDen = 4; ///< at least 1 each

    static TransportReading of (const TransportState&);

    /// {"playing", "bpm", "ppq", "barStart", "sigNum", "sigDen"}
    juce::var toVar() const;
};
