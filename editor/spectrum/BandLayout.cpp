/*
 * Works out once, for one bin count, rate and FFT size, the band of every bin and each band's
 * centre in bins, so levels only has to sum powers and interpolate. The constructor evaluates
 * bandEnergy's own expressions in the same order. matches tells a caller whether a cached layout
 * still fits a spectrum or must be rebuilt.
 */
#include "BandLayout.h"

#include <algorithm>
#include <cmath>
#include <functional>

// Each step below is bandEnergy's own expression, evaluated once: the levels
// then come out bit for bit as bandEnergy gives them.
BandLayout::BandLayout (size_t bins, double rate, int fftSize)
    : binCount (bins), sampleRate (rate), size (fftSize), bandOfBin (bins, -1)
{
    // The max guards against an FFT size of 0. For example, 48000 / 8192 gives 5.859 Hz per bin,
    // so bin 4 at 23.44 Hz lands in band floor(12 log2(1.172)) = 2.
    const double binHz = rate / std::max (fftSize, 1);
    // Bin 0, the DC bin, is skipped, as bandEnergy skips it.
    for (size_t i = 1; i < bins; ++i)
    {
        const double f = (double) i * binHz;
        if (f < 20.0 || f > 20000.0)
            continue;
        const int j = (int) std::floor (12.0 * std::log2 (f / 20.0));
        if (j >= 0 && j < SpectrumCurves::bandCount)
            bandOfBin[i] = (int16_t) j;
    }
    for (int j = 0; j < SpectrumCurves::bandCount; ++j)
        centreBin[(size_t) j] = 20.0 * std::pow (2.0, (j + 0.5) / 12.0) / binHz;
}

bool BandLayout::matches (size_t bins, double rate, int fftSize) const noexcept
{
    // The rate is compared exactly: any other rate would shift the frequency of every bin.
    return bins == binCount && std::equal_to<double>() (rate, sampleRate) && fftSize == size;
}

SpectrumCurves::Bands BandLayout::levels (const float* spectrum) const
{
    SpectrumCurves::Bands levels;
    levels.fill (-140.0f);
    if (spectrum == nullptr)
        return levels;

    std::array<double, SpectrumCurves::bandCount> sums {};
    for (size_t i = 1; i < binCount; ++i)
        if (const int j = bandOfBin[i]; j >= 0)
            sums[(size_t) j] += std::pow (10.0, spectrum[i] / 10.0);

    for (size_t j = 0; j < sums.size(); ++j)
    {
        if (sums[j] > 0)
        {
            levels[j] = (float) (10.0 * std::log10 (sums[j]));
            continue;
        }
        // With 5.859 Hz per bin, band 0 (20 to 21.19 Hz) holds no bin. Its centre at 20.59 Hz is
        // 3.51 bins, so its level lies between bins 3 and 4.
        const double c = centreBin[j];
        const auto k = (size_t) std::floor (c);
        if (k >= 1 && k + 1 < binCount)
            levels[j] = (float) (spectrum[k] + (c - (double) k) * (spectrum[k + 1] - spectrum[k]));
    }
    return levels;
}
