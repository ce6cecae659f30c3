// The bins that the integrated loudness and the loudness range count their
// blocks in: 750 bins of 0.1 LU from -70 LUFS.
#pragma once

#include <algorithm>
#include <cmath>

namespace velorin {

inline constexpr int kLoudnessBins = 750;
inline constexpr double kLowestLoudness = -70.0; // LUFS; also the absolute gate
inline constexpr double kBinWidth = 0.1;         // LU

// The bin a loudness falls into, clamped to the histogram. Only finite values
// may be counted: the caller checks.
inline int loudnessBin(double lufs)
{
    const double bin = std::floor((lufs - kLowestLoudness) / kBinWidth);
    return static_cast<int>(std::clamp(bin, 0.0, kLoudnessBins - 1.0));
}

// The first bin lying wholly at or above a gate; kLoudnessBins when none
// does (a gate above the histogram or not a number), 0 for a gate below it.
inline int firstBinAbove(double gate)
{
    const double bin = std::ceil((gate - kLowestLoudness) / kBinWidth);
    if (!(bin <= kLoudnessBins - 1.0))
        return kLoudnessBins;
    return static_cast<int>(std::max(bin, 0.0));
}

inline double binCentre(int bin)
{
    return (bin + 0.5) * kBinWidth + kLowestLoudness;
}

// Loudness of a mean square of K-weighted samples.
inline double loudnessOf(double power)
{
    return 10.0 * std::log10(power) - 0.691;
}

} // namespace velorin
