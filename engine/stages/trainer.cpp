/*
 * Drives the ear trainer block by block. beginBlock sets the noise gain and the fade direction
 * from the power followers. Mix does the per-sample crossfade. endBlock then feeds the block's
 * squared sums back into those followers for the next beginBlock.
 */
#include "trainer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace velorin {
namespace {

// Quieter programme than this still gets audible noise.
constexpr float kInputPowerFloor = 0.00025f;
constexpr float kMaxLevel = 8.0f;

void keepFinite(float& power)
{
    if (!std::isfinite(power))
        power = 0.0f;
}

} // namespace

void Trainer::reset(bool trainerOn)
{
    crossfade = trainerOn ? 1.0f : 0.0f;
    level = 1.0f;
    std::fill(std::begin(pink), std::end(pink), 0.0f);
    inputPower = 0.0f;
    noisePower = 0.0f;
}

bool Trainer::beginBlock(bool trainerOn, float sampleRate)
{
    float wanted = 1.0f;
    if (noisePower > 1e-10f)
        wanted = std::min(std::sqrt(std::max(inputPower, kInputPowerFloor) / noisePower), kMaxLevel);
    level += 0.1f * (wanted - level);

    const float step = 1.0f / (0.01f * sampleRate); // 10 ms for a full fade
    fadeStep_ = trainerOn ? step : -step;
    return trainerOn || crossfade > 0.0f;
}

float Trainer::mix(float* left, float* right, std::size_t frames, float noiseSum)
{
    Mix mix(*this, noiseSum);
    for (std::size_t i = 0; i < frames; ++i)
        mix.frame(left[i], right[i]);
    return mix.finish();
}

void Trainer::endBlock(std::size_t frames, float sampleRate, float inputSum, bool ran, float noiseSum)
{
    const float n = static_cast<float>(frames);
    const float d = std::min(n / sampleRate, 1.0f); // about a second to follow the programme
    inputPower += d * (inputSum / n - inputPower);
    keepFinite(inputPower);
    if (ran) {
        // The noise follower moves at least 5% of the way per block, so it settles faster than the
        // input one.
        noisePower += std::max(d, 0.05f) * (noiseSum / n - noisePower);
        keepFinite(noisePower);
    }
}

} // namespace velorin
