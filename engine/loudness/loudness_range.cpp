/*
 * Counts short-term loudness values into 0.1 LU histogram bins and keeps the sum of their powers.
 * range() puts a relative gate below the mean power, then walks the cumulative counts of the bins
 * above it up to the 10th and 95th percentile ranks. clear() empties the bins and the sums.
 */
#include "loudness_range.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace velorin {
namespace {

constexpr double kRelativeGate = 20.0; // LU below the energy mean
constexpr double kLowPercentile = 0.10;
constexpr double kHighPercentile = 0.95;

} // namespace

void LoudnessRange::clear()
{
    std::fill(std::begin(counts_), std::end(counts_), 0u);
    energy_ = 0.0;
    count_ = 0;
}

void LoudnessRange::add(float shortTerm)
{
    // The negated comparison also turns away NaN.
    if (!(shortTerm > kLowestLoudness) || !std::isfinite(shortTerm))
        return;
    ++counts_[loudnessBin(shortTerm)];
    // As a power: a value of -20 LUFS adds 0.01.
    energy_ += std::pow(10.0, shortTerm / 10.0);
    ++count_;
}

float LoudnessRange::range() const
{
    if (count_ < 2)
        return 0.0f;

    // Values of -20 and -30 give a mean power of 0.0055, which is -22.6 dB, so the gate lies at
    // -42.6.
    const double gate = 10.0 * std::log10(energy_ / static_cast<double>(count_)) - kRelativeGate;
    const int first = firstBinAbove(gate);
    uint64_t kept = 0;
    for (int b = first; b < kLoudnessBins; ++b)
        kept += counts_[b];
    if (kept < 2)
        return 0.0f;

    // Ranks are rounded up: with 40 values kept, low is rank 4 and high is rank 38.
    const auto lowRank = static_cast<uint64_t>(std::ceil(kLowPercentile * static_cast<double>(kept)));
    const auto highRank = static_cast<uint64_t>(std::ceil(kHighPercentile * static_cast<double>(kept)));
    double low = 0.0, high = 0.0;
    bool lowFound = false;
    uint64_t running = 0;
    for (int b = first; b < kLoudnessBins; ++b) {
        running += counts_[b];
        // Checked before high, because one bin can reach both ranks.
        if (!lowFound && running >= lowRank) {
            low = binCentre(b);
            lowFound = true;
        }
        if (running >= highRank) {
            high = binCentre(b);
            break;
        }
    }
    // Bin centres give a range resolved to 0.1 LU.
    return static_cast<float>(std::max(high - low, 0.0));
}

} // namespace velorin
