// The band filter's design for each of its modes.
#pragma once

#include "biquad.h"

#include <cstdint>

namespace velorin {

enum BandMode : uint32_t {
    kBandOff = 0,
    kBandPass = 1,
    kBandBoost = 2,
    kBandCut = 3,
    kBandNotch = 4,
};

// Identity for kBandOff and anything unknown; the gain (dB) only matters for
// boost and cut.
BiquadCoeffs designBandFilter(uint32_t mode, float frequency, float q, float gainDb, float sampleRate);

} // namespace velorin
