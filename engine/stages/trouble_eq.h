// The five-band "trouble" EQ: fixed peaking sections at the frequencies where
// mixes most often go wrong, each switched in or out, all boosting or all
// cutting by the band filter's gain.
#pragma once

#include "stereo_section.h"

#include <cstdint>

namespace velorin {

class TroubleEq {
public:
    static constexpr int kBands = 5;
    static constexpr float kCentreHz[kBands] = {100.0f, 250.0f, 500.0f, 4000.0f, 6000.0f};

    // Designs at once (creation, reset, a new rate).
    void design(float gainDb, bool cut, float sampleRate);
    // Per block: redesigns only when the gain moved by more than 0.001 dB or
    // the boost/cut choice changed.
    void follow(float gainDb, bool cut, float sampleRate);

    void clear();
    void repair();

    // Whether the stage does anything for this mask (bits 0-4 in the order of
    // kCentreHz).
    bool active(uint32_t mask) const { return (mask & 0x1Fu) != 0 && designedGainDb_ >= 0.001f; }

    // Appends the sections of the set bits, lowest first, to a cascade list.
    int appendSections(uint32_t mask, StereoSection** list);

private:
    StereoSection bands_[kBands];
    float designedGainDb_ = 0.0f;
    bool designedCut_ = false;
};

} // namespace velorin
