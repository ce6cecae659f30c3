// Pink noise: a xorshift32 white-noise generator and the refined pink filter of
// Paul Kellet, in 32-bit arithmetic. The test signals run three sources with
// their own seeds.
#pragma once

#include "section_lanes.h"

#include <cstdint>

namespace velorin {

// Audio thread: one sample, about -1 .. 1 at the peaks, from a state kept by
// the caller: the xorshift32 word (never 0, which would stay 0) and the
// filter's seven memories.
inline float nextPinkNoise(uint32_t& state, float (&b)[7])
{
    uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    const float white = static_cast<float>(x) * 2.3283064e-10f * 2.0f - 1.0f; // 2^-32

    // Six leaky integrators plus a direct path: within 0.05 dB of -3 dB/oct
    // above about 9 Hz at 44.1 kHz.
    b[0] = 0.99886f * b[0] + 0.0555179f * white;
    b[1] = 0.99332f * b[1] + 0.0750759f * white;
    b[2] = 0.969f * b[2] + 0.153852f * white;
    b[3] = 0.8665f * b[3] + 0.3104856f * white;
    b[4] = 0.55f * b[4] + 0.5329522f * white;
    b[5] = -0.7616f * b[5] - 0.016898f * white;
    const float out = 0.11f * (b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + 0.5362f * white);
    b[6] = 0.115926f * white;
    return out;
}

// The same filter for a loop that keeps its state in registers: the first
// four memories side by side in one vector, the next two in another. Sample
// for sample the same arithmetic as nextPinkNoise (b[5]'s term subtracted as
// a negative gain added, which is the same operation), so the same noise.
struct PinkNoiseLanes {
    uint32_t state;
    Lanes low, high; // b[0..3]; b[4], b[5], unused, unused
    float last;      // b[6]

    PinkNoiseLanes(uint32_t seed, const float (&b)[7])
        : state(seed), low{b[0], b[1], b[2], b[3]}, high{b[4], b[5], 0.0f, 0.0f}, last(b[6])
    {
    }

    void store(uint32_t& seed, float (&b)[7]) const
    {
        seed = state;
        for (int k = 0; k < 4; ++k)
            b[k] = low[k];
        b[4] = high[0];
        b[5] = high[1];
        b[6] = last;
    }

    float next()
    {
        uint32_t x = state;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        state = x;
        const float white = static_cast<float>(x) * 2.3283064e-10f * 2.0f - 1.0f;
        const Lanes w = {white, white, white, white};
        low = Lanes{0.99886f, 0.99332f, 0.969f, 0.8665f} * low
              + Lanes{0.0555179f, 0.0750759f, 0.153852f, 0.3104856f} * w;
        high = Lanes{0.55f, -0.7616f, 0.0f, 0.0f} * high + Lanes{0.5329522f, -0.016898f, 0.0f, 0.0f} * w;
        const float out = 0.11f * (low[0] + low[1] + low[2] + low[3] + high[0] + high[1] + last + 0.5362f * white);
        last = 0.115926f * white;
        return out;
    }
};

// One source with its own state.
struct PinkNoise {
    uint32_t state;
    float b[7] = {};

    explicit PinkNoise(uint32_t seed) : state(seed) {}

    float next() { return nextPinkNoise(state, b); }
};

} // namespace velorin
