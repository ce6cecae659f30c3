// Integrated loudness: the 400 ms blocks (every 100 ms) above the absolute
// gate of -70 LUFS, counted in a histogram, then gated again 10 LU below
// their own mean. Audio thread only.
#pragma once

#include "loudness_histogram.h"

#include <cstdint>

namespace velorin {

class IntegratedLoudness {
public:
    void clear();

    // Counts one 400 ms block by its mean power when it passes the absolute
    // gate: strictly above -70 LUFS.
    void add(double meanPower);

    // Of every block counted so far: LUFS, -100 when none passes both gates.
    float loudness() const;

private:
    uint32_t counts_[kLoudnessBins] = {};
    double energy_[kLoudnessBins] = {}; // sum of the counted blocks' mean powers
};

} // namespace velorin
