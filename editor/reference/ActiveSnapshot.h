// The snapshot this instance uses as its reference, as the spectrum push last
// loaded it; the meter event reports its figures. Message thread only.
#pragma once

#include "Snapshot.h"

struct ActiveSnapshot
{
    Snapshot snapshot;
    bool valid = false;   ///< the last load succeeded
    juce::String name;    ///< the name it was loaded for; cleared to force a reload
};
