/*
 * Maps a band mode to biquad coefficients; boost and cut share the peaking design with the gain's
 * sign flipped, and unlisted modes get default-constructed coefficients.
 */
#include "band_filter.h"

#include "biquad_design.h"

namespace velorin {

BiquadCoeffs designBandFilter(uint32_t mode, float frequency, float q, float gainDb, float sampleRate)
{
    switch (mode) {
    case kBandPass:  return designBandPass(frequency, q, sampleRate);
    case kBandBoost: return designPeaking(frequency, q, gainDb, sampleRate);
    case kBandCut:   return designPeaking(frequency, q, -gainDb, sampleRate);
    case kBandNotch: return designNotch(frequency, q, sampleRate);
    default:         return BiquadCoeffs{};
    }
}

} // namespace velorin
