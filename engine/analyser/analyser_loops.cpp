#include "analyser_loops.h"

#include "analyser.h"
#include "power_db.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// The wide versions need 256-bit integer vectors too (AVX2): the dB
// conversion takes the exponent from the float's bits, and with AVX alone the
// compiler stays on 128-bit vectors. AVX2 does not bring fused multiply-adds,
// so each lane rounds as the narrow version does.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define VELORIN_HAS_AVX2_LOOPS 1
#define VELORIN_AVX2 __attribute__((target("avx2")))
#else
#define VELORIN_HAS_AVX2_LOOPS 0
#endif

namespace velorin {

namespace {

// Powers at or below this (-140 dB) read as the floor.
constexpr float kSilentPower = 1e-14f;
// A power that does not fit a float saturates here, so that one frame of
// enormous samples cannot leave an infinity (and, one frame later, a NaN)
// in the running average.
constexpr float kMaxPower = FLT_MAX;
constexpr float kFloorDb = Analyser::kFloorDb;

// The bodies, inlined into each compiled version below.
[[gnu::always_inline]] inline void windowSamplesBody(float* __restrict samples, const float* __restrict window,
                                                     float scale, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const float x = samples[i] * scale;
        // Infinities and NaNs count as silence (a NaN fails the comparison).
        samples[i] = (std::fabs(x) <= FLT_MAX ? x : 0.0f) * window[i];
    }
}

// sign x right is right or its negation, exactly, so these are the sum and
// the difference as written out.
[[gnu::always_inline]] inline void windowPairsBody(float* __restrict samples, const float* __restrict pairs,
                                                   const float* __restrict window, float sign, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const float x = (pairs[2 * i] + sign * pairs[2 * i + 1]) * 0.5f;
        samples[i] = (std::fabs(x) <= FLT_MAX ? x : 0.0f) * window[i];
    }
}

// Scaled before squaring, so that only a power beyond the float range
// overflows; it then saturates (the comparison also catches the NaNs that
// infinities inside the transform leave).
[[gnu::always_inline]] inline float powerOf(const float* __restrict bins, std::size_t k, float gain)
{
    const float re = bins[2 * k] * gain;
    const float im = bins[2 * k + 1] * gain;
    const float p = re * re + im * im;
    return p < kMaxPower ? p : kMaxPower;
}

[[gnu::always_inline]] inline void replacePowerBody(float* __restrict average, const float* __restrict bins,
                                                    float gain, std::size_t n)
{
    for (std::size_t k = 0; k < n; ++k)
        average[k] = powerOf(bins, k, gain);
}

[[gnu::always_inline]] inline void averagePowerBody(float* __restrict average, const float* __restrict bins,
                                                    float gain, float divisor, std::size_t n)
{
    for (std::size_t k = 0; k < n; ++k)
        average[k] += (powerOf(bins, k, gain) - average[k]) / divisor;
}

[[gnu::always_inline]] inline void tiltedDbBody(float* __restrict spectrum, const float* __restrict power,
                                                const float* __restrict octaves, float tilt, std::size_t n)
{
    for (std::size_t k = 0; k < n; ++k) {
        // Converted whatever the power, then picked.
        const float db = std::max(powerToDb(power[k]), kFloorDb);
        const float level = power[k] > kSilentPower ? db : kFloorDb;
        // Bin 0's lever is 0: DC has no frequency to tilt around.
        spectrum[k] = std::max(level + tilt * octaves[k], kFloorDb);
    }
}

void windowSamplesNarrow(float* samples, const float* window, float scale, std::size_t n)
{
    windowSamplesBody(samples, window, scale, n);
}
void windowPairsNarrow(float* samples, const float* pairs, const float* window, float sign, std::size_t n)
{
    windowPairsBody(samples, pairs, window, sign, n);
}
void replacePowerNarrow(float* average, const float* bins, float gain, std::size_t n)
{
    replacePowerBody(average, bins, gain, n);
}
void averagePowerNarrow(float* average, const float* bins, float gain, float divisor, std::size_t n)
{
    averagePowerBody(average, bins, gain, divisor, n);
}
void tiltedDbNarrow(float* spectrum, const float* power, const float* octaves, float tilt, std::size_t n)
{
    tiltedDbBody(spectrum, power, octaves, tilt, n);
}

#if VELORIN_HAS_AVX2_LOOPS
VELORIN_AVX2 void windowSamplesWide(float* samples, const float* window, float scale, std::size_t n)
{
    windowSamplesBody(samples, window, scale, n);
}
VELORIN_AVX2 void windowPairsWide(float* samples, const float* pairs, const float* window, float sign,
                                  std::size_t n)
{
    windowPairsBody(samples, pairs, window, sign, n);
}
VELORIN_AVX2 void replacePowerWide(float* average, const float* bins, float gain, std::size_t n)
{
    replacePowerBody(average, bins, gain, n);
}
VELORIN_AVX2 void averagePowerWide(float* average, const float* bins, float gain, float divisor, std::size_t n)
{
    averagePowerBody(average, bins, gain, divisor, n);
}
VELORIN_AVX2 void tiltedDbWide(float* spectrum, const float* power, const float* octaves, float tilt, std::size_t n)
{
    tiltedDbBody(spectrum, power, octaves, tilt, n);
}
#endif

} // namespace

const AnalyserLoops& AnalyserLoops::forThisProcessor()
{
    static const AnalyserLoops narrow{&windowSamplesNarrow, &windowPairsNarrow, &replacePowerNarrow, &averagePowerNarrow, &tiltedDbNarrow};
#if VELORIN_HAS_AVX2_LOOPS
    static const AnalyserLoops wide{&windowSamplesWide, &windowPairsWide, &replacePowerWide, &averagePowerWide, &tiltedDbWide};
    // GCC's and Clang's answer also requires the operating system to save
    // the 256-bit registers.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? wide : narrow;
#else
    return narrow;
#endif
}

} // namespace velorin
