// The rate the engine and the analysers run at when asked for one they cannot
// use: any rate that is not finite or not above 1000 Hz becomes 48000 Hz.
#pragma once

#include <cmath>

namespace velorin {

inline constexpr float kFallbackSampleRate = 48000.0f;

inline float acceptedSampleRate(float requested)
{
    return std::isfinite(requested) && requested > 1000.0f ? requested : kFallbackSampleRate;
}

} // namespace velorin
