// Power to dB for whole spectra: 10 log10(power) with no call and no branch,
// so that a loop over tens of thousands of bins vectorises. The library's
// log10f, called once per bin, costs about as much as the transform itself.
#pragma once

#include <bit>
#include <cstdint>

namespace velorin {

// 10 log10(power) for a finite power of at least FLT_MIN, within 1e-5 dB
// plus the float rounding of the result. For zero, denormals, infinities and
// NaN the result means nothing (it never traps): pick those out afterwards.
inline float powerToDb(float power)
{
    // power = 2^e x m with m in [sqrt(1/2), sqrt(2)): the exponent is counted
    // from the bits of sqrt(1/2), so that m stays near 1, where the series
    // below converges fastest.
    constexpr uint32_t kSqrtHalfBits = 0x3f3504f3u;
    const uint32_t bits = std::bit_cast<uint32_t>(power);
    const int32_t e = static_cast<int32_t>(bits - kSqrtHalfBits) >> 23;
    const float m = std::bit_cast<float>(bits - (static_cast<uint32_t>(e) << 23));

    // ln m = 2 atanh(t) = 2 (t + t^3/3 + t^5/5 + ...), t = (m - 1) / (m + 1).
    // |t| <= 0.1716, so the terms past t^9 stay below 1e-9.
    const float t = (m - 1.0f) / (m + 1.0f);
    const float t2 = t * t;
    const float lnM = 2.0f * t * (1.0f + t2 * (1.0f / 3.0f + t2 * (0.2f + t2 * (1.0f / 7.0f + t2 * (1.0f / 9.0f)))));

    constexpr float kDbPerOctave = 3.01029996f; // 10 log10(2)
    constexpr float kDbPerNeper = 4.34294482f;  // 10 / ln(10)
    return kDbPerOctave * static_cast<float>(e) + kDbPerNeper * lnM;
}

} // namespace velorin
