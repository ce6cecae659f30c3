/*
 * Keeps five peaking sections designed for one shared gain and direction, redesigns them only when
 * those change, and hands the switched-on ones to a cascade list.
 */
#include "trouble_eq.h"

#include "biquad_design.h"

#include <cmath>

namespace velorin {
namespace {

// Q 2: about an octave and a half wide, broad enough to hear what a band does.
constexpr float kTroubleQ = 2.0f;

} // namespace

void TroubleEq::design(float gainDb, bool cut, float sampleRate)
{
    designedGainDb_ = gainDb;
    designedCut_ = cut;
    for (int k = 0; k < kBands; ++k)
        bands_[k].coeffs = designPeaking(kCentreHz[k], kTroubleQ, cut ? -gainDb : gainDb, sampleRate);
}

void TroubleEq::follow(float gainDb, bool cut, float sampleRate)
{
    if (std::fabs(gainDb - designedGainDb_) > 0.001f || cut != designedCut_)
        design(gainDb, cut, sampleRate);
}

void TroubleEq::clear()
{
    for (StereoSection& band : bands_)
        band.clear();
}

void TroubleEq::repair()
{
    for (StereoSection& band : bands_)
        band.repair();
}

int TroubleEq::appendSections(uint32_t mask, StereoSection** list)
{
    int count = 0;
    for (int k = 0; k < kBands; ++k)
        if ((mask >> k) & 1u)
            list[count++] = &bands_[k];
    return count;
}

} // namespace velorin
