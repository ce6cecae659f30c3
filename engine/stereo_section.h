// One second-order section applied to both channels, and the loop that runs a
// list of them in series over a stretch of samples.
#pragma once

#include "biquad.h"

#include <cstddef>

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

// Runs `count` sections in series on every frame. The list is built once per
// block from the stages that are on, so the sample loop has no stage
// branches; all sections of a frame are in flight together, which keeps the
// per-section feedback latency hidden.
inline void runCascade(StereoSection* const* sections, int count, float* left, float* right, std::size_t frames)
{
    if (count == 0)
        return;
    for (std::size_t i = 0; i < frames; ++i) {
        float l = left[i];
        float r = right[i];
        for (int k = 0; k < count; ++k) {
            StereoSection& s = *sections[k];
            l = runBiquad(s.coeffs, s.left, l);
            r = runBiquad(s.coeffs, s.right, r);
        }
        left[i] = l;
        right[i] = r;
    }
}

} // namespace velorin
