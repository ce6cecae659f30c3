// Levels of the output: smoothed mean squares and their correlation, decaying
// sample peaks and the clip count. Audio thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velorin {

class OutputLevels {
public:
    // Engine reset and preparation.
    void clear() { *this = OutputLevels{}; }
    // Loudness reset.
    void clearClips() { clips = 0; }

    // One block: the sums of its frames, then the smoothing (300 ms) and the
    // peak decay (1 s) over its length.
    void process(const float* left, const float* right, std::size_t frames, float sampleRate);

    float rms(int channel) const;
    // Of the smoothed figures; 0 while either side is silent.
    float correlation() const;

    float meanSquare[2] = {0.0f, 0.0f};
    float product = 0.0f; // smoothed mean of L x R
    float peak[2] = {0.0f, 0.0f};
    uint32_t clips = 0;   // frames with a sample at or above full scale; stops at the maximum
};

} // namespace velorin
