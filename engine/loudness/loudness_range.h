// Loudness range in the manner of EBU Tech 3342: the short-term values above
// -70 LUFS, counted in a histogram, gated 20 LU below their energy mean; the
// range is the distance from the 10th to the 95th percentile of the rest.
// Audio thread only.
#pragma once

#include "loudness_histogram.h"

#include <cstdint>

namespace velorin {

class LoudnessRange {
public:
    void clear();

    // Counts one short-term value (LUFS); one that is not a finite value
    // above -70 is not counted.
    void add(float shortTerm);

    // In LU: 0 while fewer than two counted values pass the gate.
    float range() const;

private:
    uint32_t counts_[kLoudnessBins] = {};
    // Sum of the counted values as powers: the gate sits below the mean
    // power, so loud passages are not outvoted by long quiet ones.
    double energy_ = 0.0;
    uint64_t count_ = 0;
};

} // namespace velorin
