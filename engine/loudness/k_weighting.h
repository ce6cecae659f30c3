// The K-weighting of ITU-R BS.1770-4 for any rate: a high-shelf pre-filter
// and the RLB high-pass, each a second-order section in 64-bit direct form I,
// both channels side by side. Audio thread only.
#pragma once

#include <cstddef>

namespace velorin {

// One lane per channel.
using ChannelPair = double __attribute__((vector_size(16)));

struct KSection {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    ChannelPair x1{}, x2{}, y1{}, y2{};

    ChannelPair run(ChannelPair x)
    {
        const ChannelPair y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    void clear() { x1 = x2 = y1 = y2 = ChannelPair{}; }
};

struct KWeighting {
    KSection shelf; // pre-filter, +4 dB above about 1.7 kHz
    KSection highPass;

    // Designs both sections for the rate, with zero state. Below about
    // 3433 Hz the shelf's corner is held at 0.49 x rate, as every other
    // corner in the engine: beyond Nyquist the design would be unstable.
    void design(double sampleRate);
    void clear();

    // Weights the frames and returns the sum of the squared outputs of both
    // channels.
    double process(const float* left, const float* right, std::size_t frames);
};

} // namespace velorin
