// One second-order section applied to both channels.
#pragma once

#include "biquad.h"

namespace velorin {

struct StereoSection {
    BiquadCoeffs coeffs;
    BiquadState left, right;

    void clear()
    {
        left.clear();
        right.clear();
    }

    void repair()
    {
        left.repair();
        right.repair();
    }
};

} // namespace velorin
