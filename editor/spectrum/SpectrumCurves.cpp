/*
 * Two stateless conversions of a dB spectrum. resampleSpectrum maps it onto another analyser's bin
 * grid, with a tilt in dB per octave. bandEnergy folds it into semitone bands from 20 Hz. Both
 * start from the -140 dB floor, so any output they cannot compute stays at that floor.
 */
#include "SpectrumCurves.h"

#include <algorithm>
#include <cmath>

namespace SpectrumCurves
{
namespace
{
constexpr float floorDb = -140.0f;
}

void resampleSpectrum (const std::vector<float>& source, double sourceRate, int sourceBlock,
                       std::vector<float>& out, size_t count, double targetRate, int targetBlock, float tilt)
{
    out.assign (count, floorDb);
    const size_t n = source.size();
    // Writing !(rate > 0) also rejects a NaN rate, which a plain rate <= 0 test would let through.
    if (n < 2 || ! (sourceRate > 0) || sourceBlock < 1 || ! (targetRate > 0) || targetBlock < 1)
        return;

    const double sourceBinHz = sourceRate / sourceBlock;
    for (size_t i = 0; i < count; ++i)
    {
        const double f = (double) i * targetRate / targetBlock;
        // The clamp holds frequencies past the source's last bin at its last value. For example, a
        // 44100/4096 source and target bin 100 of 48000/8192 (585.9 Hz) give pos 54.42, between
        // source bins 54 and 55.
        const double pos = std::clamp (f / sourceBinHz, 0.0, (double) (n - 1));
        const auto k = (size_t) pos;
        // The min keeps k + 1 inside the source when pos lands exactly on its last bin.
        const double next = source[std::min (k + 1, n - 1)];
        double value = source[k] + (next - source[k]) * (pos - (double) k);
        // Bin 0 is left out because log2 would be minus infinity there. The tilt is 0 dB at 1 kHz,
        // +tilt at 2 kHz and -tilt at 500 Hz.
        if (f > 1.0)
            value += tilt * std::log2 (f / 1000.0);
        out[i] = (float) value;
    }
}

Bands bandEnergy (const float* spectrum, size_t bins, double rate, int fftSize)
{
    Bands levels;
    levels.fill (floorDb);
    if (spectrum == nullptr)
        return levels;

    const double binHz = rate / std::max (fftSize, 1);
    std::array<double, bandCount> sums {};
    for (size_t i = 1; i < bins; ++i)
    {
        const double f = (double) i * binHz;
        if (f < 20.0 || f > 20000.0)
            continue;
        // This counts semitones above 20 Hz: 20 kHz gives 12 log2(1000) = 119.6, which is band
        // 119.
        const int j = (int) std::floor (12.0 * std::log2 (f / 20.0));
        if (j >= 0 && j < bandCount)
            sums[(size_t) j] += std::pow (10.0, spectrum[i] / 10.0);
    }

    for (int j = 0; j < bandCount; ++j)
    {
        if (sums[(size_t) j] > 0)
        {
            levels[(size_t) j] = (float) (10.0 * std::log10 (sums[(size_t) j]));
            continue;
        }
        const double c = 20.0 * std::pow (2.0, (j + 0.5) / 12.0) / binHz;
        const auto k = (size_t) std::floor (c);
        // The interpolation needs bins k and k + 1 with k past DC, so a centre below bin 1 or at
        // the last bin keeps -140.
        if (k >= 1 && k + 1 < bins)
            levels[(size_t) j] = (float) (spectrum[k] + (c - (double) k) * (spectrum[k + 1] - spectrum[k]));
    }
    return levels;
}
} // namespace SpectrumCurves
