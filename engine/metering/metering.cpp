/*
 * Runs the output meters on each block: reset() designs them for the rate, and process() feeds
 * levels, true peak and loudness, adding the reference analysis only when both reference channels
 * are present.
 */
#include "metering.h"

#include <cstddef>

namespace velorin {

void Metering::reset(float sampleRate)
{
    sampleRate_ = sampleRate;
    levels.clear();
    truePeak.design(sampleRate);
    loudness.design(sampleRate);
    reference.reset(sampleRate);
    hadReference_ = false;
}

void Metering::resetLoudness()
{
    loudness.resetStatistics();
    truePeak.clearPeaks();
    levels.clearClips();
}

void Metering::process(const float* left, const float* right, const float* refLeft, const float* refRight,
                       uint64_t frames, float referencePower)
{
    // One null reference channel makes the whole block count as having no reference.
    hadReference_ = refLeft != nullptr && refRight != nullptr;
    const auto n = static_cast<std::size_t>(frames);
    levels.process(left, right, n, sampleRate_);
    truePeak.process(left, right, n);
    loudness.process(left, right, n);
    if (hadReference_)
        reference.process(left, right, refLeft, refRight, n, sampleRate_, referencePower);
}

} // namespace velorin
