/*
 * Builds the per-bin tables an analyser fixes at creation: the Hann window, each bin's octaves
 * from the tilt pivot, the chroma's bin range with pitch classes, and the smoothing windows. Tilt
 * and chroma both take bin frequencies from binFrequency, so they round alike. SmoothingWindows
 * allocates once in its constructor, and build() only overwrites, so smoothing can change without
 * allocating.
 */
#include "analyser_bins.h"

#include <algorithm>
#include <cmath>

namespace velorin {

std::vector<float> periodicHann(std::size_t n)
{
    // 2 pi rounded to a float, so that the window is the same on every
    // platform whatever its float cos is fed.
    constexpr float kTwoPi = 6.2831855f;
    std::vector<float> window(n);
    for (std::size_t i = 0; i < n; ++i)
        window[i] = 0.5f - 0.5f * std::cos(kTwoPi * static_cast<float>(i) / static_cast<float>(n));
    return window;
}

float binFrequency(std::size_t k, float rate, std::size_t n)
{
    return static_cast<float>(k) * rate / static_cast<float>(n);
}

std::vector<float> tiltOctaves(float rate, std::size_t n)
{
    std::vector<float> octaves(n / 2 + 1, 0.0f);
    for (std::size_t k = 1; k < octaves.size(); ++k)
        octaves[k] = std::log2(std::max(binFrequency(k, rate, n), 1.0f) / kTiltPivotHz);
    return octaves;
}

int pitchClassOf(float hz)
{
    // Semitones from A 440, rounded half away from zero; A is pitch class 9.
    const long semitones = std::lround(12.0f * std::log2(hz / 440.0f));
    // Adding 9 makes C zero; the second modulo keeps negatives in 0..11. Example: 261.63 Hz gives
    // lround(-9.0) = -9, then (0 % 12 + 12) % 12 = 0, C.
    return static_cast<int>(((semitones + 9) % 12 + 12) % 12);
}

ChromaBins chromaBins(float rate, std::size_t n)
{
    ChromaBins bins;
    const std::size_t count = n / 2 + 1;
    std::size_t k = 1;
    // Starting at 1 keeps DC out of the chroma, whatever the rate.
    while (k < count && binFrequency(k, rate, n) < kChromaLowestHz)
        ++k;
    bins.first = k;
    while (k < count && binFrequency(k, rate, n) <= kChromaHighestHz)
        ++k;
    bins.end = k;
    bins.pitchClass.reserve(bins.end - bins.first);
    for (k = bins.first; k < bins.end; ++k)
        bins.pitchClass.push_back(static_cast<uint8_t>(pitchClassOf(binFrequency(k, rate, n))));
    return bins;
}

SmoothingWindows::SmoothingWindows(std::size_t bins) : low_(bins, 0), high_(bins, 0), inverseCount_(bins, 0.0) {}

void SmoothingWindows::build(float octaves)
{
    const std::size_t bins = low_.size();
    if (bins == 0)
        return;
    // Half the width on each side, as a frequency ratio.
    const float h = std::exp2(octaves / 2.0f);
    // DC's window is [0, 1): itself alone.
    low_[0] = 0;
    high_[0] = 1;
    for (std::size_t k = 1; k < bins; ++k) {
        const float bin = static_cast<float>(k);
        // Example at 1 octave, h ≈ 1.414: bin 10 gets floor(7.07) = 7 and ceil(14.14) + 1 = 16, so
        // it averages bins 7..15.
        const auto low = static_cast<std::size_t>(std::floor(bin / h));
        const auto high = static_cast<std::size_t>(std::ceil(bin * h)) + 1;
        low_[k] = static_cast<uint32_t>(std::max<std::size_t>(low, 1));
        high_[k] = static_cast<uint32_t>(std::min(high, bins));
    }
    // Every window holds at least one bin (low <= k < k + 1 <= high), so no count is zero.
    for (std::size_t k = 0; k < bins; ++k)
        inverseCount_[k] = 1.0 / static_cast<double>(high_[k] - low_[k]);
}

} // namespace velorin
