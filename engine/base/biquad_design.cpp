/*
 * Builds Audio EQ Cookbook sections in 32-bit arithmetic. Each design first calls terms, which
 * limits the corner and returns cos w and alpha. It then lays out the raw b and a coefficients and
 * passes them to normalised, which divides them by a0 so runBiquad can treat a0 as 1.
 */
#include "biquad_design.h"

#include <cmath>

namespace velorin {
namespace {

// cos w and alpha = sin w / 2Q, the two terms every cookbook design shares.
struct Terms {
    float cosW;
    float alpha;
};

Terms terms(float frequency, float q, float sampleRate)
{
    // 6.2831855f is 2π in float; after limitCorner, w stays at or below 0.98π. For example, 1000
    // Hz at 48000 Hz gives w ≈ 0.1309.
    const float w = 6.2831855f * limitCorner(frequency, sampleRate) / sampleRate;
    return {std::cos(w), std::sin(w) / (2.0f * q)};
}

BiquadCoeffs normalised(float b0, float b1, float b2, float a0, float a1, float a2)
{
    // The braces fill BiquadCoeffs in declaration order (b0, b1, b2, a1, a2); a0 itself is dropped
    // because every coefficient is now relative to it.
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

} // namespace

float limitCorner(float frequency, float sampleRate)
{
    const float limit = 0.49f * sampleRate;
    // For example, 30000 Hz at 48000 Hz returns 23520 Hz. A NaN frequency compares false and so
    // also becomes the limit.
    return frequency <= limit ? frequency : limit; // NaN fails the test too
}

BiquadCoeffs designLowPass(float frequency, float q, float sampleRate)
{
    const auto [c, alpha] = terms(frequency, q, sampleRate);
    const float side = (1.0f - c) / 2.0f;
    return normalised(side, 1.0f - c, side, 1.0f + alpha, -2.0f * c, 1.0f - alpha);
}

BiquadCoeffs designHighPass(float frequency, float q, float sampleRate)
{
    const auto [c, alpha] = terms(frequency, q, sampleRate);
    const float side = (1.0f + c) / 2.0f;
    return normalised(side, -(1.0f + c), side, 1.0f + alpha, -2.0f * c, 1.0f - alpha);
}

BiquadCoeffs designBandPass(float frequency, float q, float sampleRate)
{
    const auto [c, alpha] = terms(frequency, q, sampleRate);
    return normalised(alpha, 0.0f, -alpha, 1.0f + alpha, -2.0f * c, 1.0f - alpha);
}

BiquadCoeffs designPeaking(float frequency, float q, float gainDb, float sampleRate)
{
    const auto [c, alpha] = terms(frequency, q, sampleRate);
    // Amplitude ratio 10^(gain/40). At 0 dB a is 1, the numerator equals the denominator and the
    // section passes unchanged.
    const float a = std::pow(10.0f, gainDb / 40.0f);
    return normalised(1.0f + alpha * a, -2.0f * c, 1.0f - alpha * a, 1.0f + alpha / a, -2.0f * c, 1.0f - alpha / a);
}

BiquadCoeffs designNotch(float frequency, float q, float sampleRate)
{
    const auto [c, alpha] = terms(frequency, q, sampleRate);
    return normalised(1.0f, -2.0f * c, 1.0f, 1.0f + alpha, -2.0f * c, 1.0f - alpha);
}

BiquadCoeffs designAllPass(float frequency, float q, float sampleRate)
{
    const auto [c, alpha] = terms(frequency, q, sampleRate);
    // The numerator is the denominator in reverse order, which is what keeps the magnitude at 1.
    return normalised(1.0f - alpha, -2.0f * c, 1.0f + alpha, 1.0f + alpha, -2.0f * c, 1.0f - alpha);
}

} // namespace velorin
