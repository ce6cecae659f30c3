// Keeping the audio path's numbers finite: a sample that is not finite reads
// as silence, and a smoothed figure that overflowed starts again from 0.
#pragma once

#include <cmath>

namespace velorin {

// NaN and infinities read as silence.
inline float finiteOrZero(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}

// One step of a one-pole smoother with coefficient c towards the block's mean,
// sum / frames. Squares near the float limit overflow; an overflowed figure
// starts again from 0 rather than staying infinite or turning NaN.
inline void smooth(float& value, float sum, float frames, float c)
{
    value += c * (sum / frames - value);
    if (!std::isfinite(value))
        value = 0.0f;
}

} // namespace velorin
