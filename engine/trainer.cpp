/*
 * Ear trainer that makes its own pink noise and crossfades the programme to it. beginBlock eases
 * the noise gain and sets the fade direction, mix runs the per-sample fade with nextPink, and
 * endBlock updates the smoothed powers that the next beginBlock uses to match loudness.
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

    // At 48 kHz the fade takes 480 samples, so each sample moves it by 1/480.
    const float step = 1.0f / (0.01f * sampleRate); // 10 ms for a full fade
    fadeStep_ = trainerOn ? step : -step;
    return trainerOn || crossfade > 0.0f;
}

float Trainer::nextPink()
{
    // Xorshift with shifts 13, 17 and 5; the state is stored back so the sequence continues across
    // calls and blocks.
    uint32_t x = noiseState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    noiseState = x;
    const float white = static_cast<float>(x) * 2.3283064e-10f * 2.0f - 1.0f; // 2^-32

    // Six leaky integrators plus a direct path: within 0.05 dB of -3 dB/oct
    // above about 9 Hz at 44.1 kHz.
    float* b = pink;
    b[0] = 0.99886f * b[0] + 0.0555179f * white;
    b[1] = 0.99332f * b[1] + 0.0750759f * white;
    b[2] = 0.969f * b[2] + 0.153852f * white;
    b[3] = 0.8665f * b[3] + 0.3104856f * white;
    b[4] = 0.55f * b[4] + 0.5329522f * white;
    b[5] = -0.7616f * b[5] - 0.016898f * white;
    const float out = 0.11f * (b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + 0.5362f * white);
    // Set after the sum, so the b[6] term adds the previous sample's white noise.
    b[6] = 0.115926f * white;
    return out;
}

float Trainer::mix(float* left, float* right, std::size_t frames, float noiseSum)
{
    float p = crossfade;
    for (std::size_t i = 0; i < frames; ++i) {
        const float noise = nextPink();
        // The raw noise power, before gain and fade, is what the noise follower in endBlock
        // tracks.
        noiseSum += noise * noise;
        p = std::clamp(p + fadeStep_, 0.0f, 1.0f);
        const float wet = noise * level * p;
        left[i] = left[i] * (1.0f - p) + wet;
        right[i] = right[i] * (1.0f - p) + wet;
    }
    crossfade = p;
    return noiseSum;
}

void Trainer::endBlock(std::size_t frames, float sampleRate, float inputSum, bool ran, float noiseSum)
{
    const float n = static_cast<float>(frames);
    const float d = std::min(n / sampleRate, 1.0f); // about a second to follow the programme
    inputPower += d * (inputSum / n - inputPower);
    keepFinite(inputPower);
    if (ran) {
        noisePower += std::max(d, 0.05f) * (noiseSum / n - noisePower);
        keepFinite(noisePower);
    }
}

} // namespace velorin
