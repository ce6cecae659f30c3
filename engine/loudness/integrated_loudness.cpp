/*
 * Computes integrated loudness from a histogram of blocks. add drops blocks at or below the power
 * floor or the absolute gate, and adds each remaining block's count and mean power to its loudness
 * bin. loudness averages all bins to set a relative gate 10 LU lower, then averages again over the
 * bins from the first one above that gate.
 */
#include "integrated_loudness.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace velorin {
namespace {

constexpr double kSilentPower = 1e-12;
constexpr float kRelativeGate = 10.0f; // LU below the mean of the counted blocks
constexpr float kNone = -100.0f;

} // namespace

void IntegratedLoudness::clear()
{
    std::fill(std::begin(counts_), std::end(counts_), 0u);
    std::fill(std::begin(energy_), std::end(energy_), 0.0);
}

void IntegratedLoudness::add(double meanPower)
{
    // Written as a negated comparison so that NaN power is rejected as well.
    if (!(meanPower > kSilentPower))
        return;
    const float lufs = static_cast<float>(loudnessOf(meanPower));
    if (lufs > kLowestLoudness && std::isfinite(lufs)) {
        const int bin = loudnessBin(lufs);
        ++counts_[bin];
        energy_[bin] += meanPower;
    }
}

float IntegratedLoudness::loudness() const
{
    uint64_t count = 0;
    double energy = 0.0;
    for (int b = 0; b < kLoudnessBins; ++b) {
        count += counts_[b];
        energy += energy_[b];
    }
    if (count == 0)
        return kNone;

    const double mean = energy / static_cast<double>(count);
    // For example, a mean of -20 LUFS gives a gate of -30. A mean at the power floor gets -110,
    // which keeps every bin.
    const float gate = mean > kSilentPower ? static_cast<float>(loudnessOf(mean)) - kRelativeGate : -110.0f;
    uint64_t gatedCount = 0;
    double gatedEnergy = 0.0;
    // Gating selects whole bins, so blocks are cut at bin boundaries rather than at each block's
    // exact loudness.
    for (int b = firstBinAbove(gate); b < kLoudnessBins; ++b) {
        gatedCount += counts_[b];
        gatedEnergy += energy_[b];
    }
    if (gatedCount == 0)
        return kNone;
    const double gatedMean = gatedEnergy / static_cast<double>(gatedCount);
    return gatedMean > kSilentPower ? static_cast<float>(loudnessOf(gatedMean)) : kNone;
}

} // namespace velorin
