// Audio EQ Cookbook designs of a BiquadCoeffs, in 32-bit arithmetic.
//
// Every frequency is first limited to 0.49 x sampleRate (NaN becomes that
// limit), so a design never lands on or beyond Nyquist.
#pragma once

#include "biquad.h"

namespace velorin {

// Q of one second-order Butterworth section; Linkwitz-Riley splits cascade two.
inline constexpr float kButterworthQ = 0.70710677f;

float limitCorner(float frequency, float sampleRate);

BiquadCoeffs designLowPass(float frequency, float q, float sampleRate);
BiquadCoeffs designHighPass(float frequency, float q, float sampleRate);
// Unity gain at the centre.
BiquadCoeffs designBandPass(float frequency, float q, float sampleRate);
// gainDb > 0 boosts, < 0 cuts, by that many dB at the centre.
BiquadCoeffs designPeaking(float frequency, float q, float gainDb, float sampleRate);
BiquadCoeffs designNotch(float frequency, float q, float sampleRate);
// Unit magnitude everywhere. With the same frequency and Q it equals
// low-pass squared plus high-pass squared, which lets one section stand in for
// the four that re-align a Linkwitz-Riley split's phase.
BiquadCoeffs designAllPass(float frequency, float q, float sampleRate);

} // namespace velorin
