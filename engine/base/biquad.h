// The engine's second-order section: coefficients already divided by a0, and
// one state pair per channel, run in transposed direct form II.
#pragma once

#include <cmath>

namespace velorin {

struct BiquadCoeffs {
    // The defaults pass the input through unchanged.
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

struct BiquadState {
    float s1 = 0.0f, s2 = 0.0f;

    void clear() { s1 = s2 = 0.0f; }

    // A pair that overflowed would poison every later sample of the section;
    // dropping it costs one click instead of silence until the next reset.
    void repair()
    {
        if (!std::isfinite(s1) || !std::isfinite(s2))
            clear();
    }
};

// Transposed direct form II: two state words, and the 32-bit rounding stays
// benign at the low corners the chain uses.
inline float runBiquad(const BiquadCoeffs& c, BiquadState& s, float x)
{
    const float y = c.b0 * x + s.s1;
    s.s1 = c.b1 * x - c.a1 * y + s.s2;
    s.s2 = c.b2 * x - c.a2 * y;
    return y;
}

} // namespace velorin
