// True peak: each channel oversampled 4x by the 48-tap interpolator of
// ITU-R BS.1770-4 Annex 2 (four phases of 12 taps), so that peaks between
// samples are seen. Audio thread only.
#pragma once

#include <cstddef>

namespace velorin {

class TruePeakMeter {
public:
    static constexpr int kPhases = 4;
    static constexpr int kTaps = 12; // per phase

    // The decay for the rate (200 ms time constant); everything cleared.
    void design(float sampleRate);

    // Engine reset and preparation: peaks, maximum and the interpolator's
    // histories.
    void clear();

    // Loudness reset: the peaks and the maximum only. The histories stay, so
    // the next samples are not read as a jump up from silence.
    void clearPeaks();

    void process(const float* left, const float* right, std::size_t frames);

    float peak[2] = {0.0f, 0.0f}; // decaying true peak per channel, linear
    float maxPeak = 0.0f;         // highest since the last loudness reset

private:
    static constexpr std::size_t kChunk = 256;
    static constexpr std::size_t kHistory = kTaps - 1;

    void processChunk(std::size_t frames);

    float decay_ = 1.0f; // per sample
    // Per channel: the last kHistory samples before the chunk, then the chunk,
    // so every output's taps lie in one contiguous stretch.
    alignas(16) float samples_[2][kHistory + kChunk] = {};
    alignas(16) float chunkPeaks_[2][kChunk] = {};
};

} // namespace velorin
