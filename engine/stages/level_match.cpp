#include "level_match.h"

#include <algorithm>
#include <cmath>

namespace velorin {
namespace {

// Below this neither side is playing and there is nothing to match.
constexpr float kSilentPower = 1e-10f;

// 300 ms smoothing, as the level meters.
void smoothPower(float& power, float sum, std::size_t frames, float sampleRate)
{
    const float n = static_cast<float>(frames);
    const float c = std::min(n / (0.3f * sampleRate), 1.0f);
    power += c * (sum / n - power);
    if (!std::isfinite(power)) // an overflowed sum must not freeze the gain
        power = 0.0f;
}

} // namespace

void LevelMatch::beginBlock(bool hasReference, bool on)
{
    float wanted = 1.0f;
    if (hasReference && on && mainPower > kSilentPower && referencePower > kSilentPower)
        wanted = std::clamp(std::sqrt(referencePower / mainPower), 1.0f / 16.0f, 16.0f);
    gain += 0.05f * (wanted - gain);
}

void LevelMatch::endBlock(float mainSum, std::size_t frames, float sampleRate)
{
    smoothPower(mainPower, mainSum, frames, sampleRate);
}

void LevelMatch::measureReference(const float* refLeft, const float* refRight, std::size_t frames, float sampleRate)
{
    float sum = 0.0f;
    for (std::size_t i = 0; i < frames; ++i) {
        const float l = std::isfinite(refLeft[i]) ? refLeft[i] : 0.0f;
        const float r = std::isfinite(refRight[i]) ? refRight[i] : 0.0f;
        const float mono = (l + r) / 2.0f;
        sum += mono * mono;
    }
    smoothPower(referencePower, sum, frames, sampleRate);
}

} // namespace velorin
