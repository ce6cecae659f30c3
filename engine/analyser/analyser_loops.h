// An analyser frame's loops over plain arrays, written for the compiler's
// vectoriser: restrict pointers, one job per loop, no branch inside. Each is
// compiled twice (analyser_loops.cpp): for every x86-64 and, beside it, for
// processors with 256-bit vectors (AVX2), with the same operations in each lane, so
// the spectra are the same bit for bit whichever runs. Internal to the
// analyser.
#pragma once

#include <cstddef>

namespace velorin {

struct AnalyserLoops {
    // samples[i] = (samples[i] x scale when that is finite, else 0) x window[i].
    void (*windowSamples)(float* samples, const float* window, float scale, std::size_t n);
    // The same for mid (sign 1) or side (sign -1) of n interleaved (left,
    // right) pairs: samples[i] = (left + sign x right) / 2, then as above.
    void (*windowPairs)(float* samples, const float* pairs, const float* window, float sign, std::size_t n);
    // average[k] = |bins[k] x gain|^2, saturated at FLT_MAX; bins are n
    // interleaved (re, im) pairs.
    void (*replacePower)(float* average, const float* bins, float gain, std::size_t n);
    // The same power, moved into the running average: average[k] +=
    // (power - average[k]) / divisor.
    void (*averagePower)(float* average, const float* bins, float gain, float divisor, std::size_t n);
    // spectrum[k] = max(dB of power[k], floored and -140 for a silent bin,
    // plus tilt x octaves[k]; -140).
    void (*tiltedDb)(float* spectrum, const float* power, const float* octaves, float tilt, std::size_t n);

    // The widest this processor runs; asks the processor the first time.
    static const AnalyserLoops& forThisProcessor();
};

} // namespace velorin
