// What the bins of an analyser stand for: the tables that depend only on the
// transform size, the rate and the smoothing width. They are worked out when
// an analyser is created (or its smoothing changes), so that a frame spends
// its time on the transform and on one logarithm per bin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velorin {

// The periodic Hann window of n points, w[i] = 0.5 - 0.5 cos(2 pi i / n), in
// 32-bit floats. Periodic rather than symmetric: a sine centred on a bin then
// leaks into its two neighbours and nowhere else.
std::vector<float> periodicHann(std::size_t n);

// The frequency of bin k of an n-point transform at `rate` Hz, in 32-bit
// floats (the one rounding the tilt and the chroma share).
float binFrequency(std::size_t k, float rate, std::size_t n);

// The display tilt pivots on this frequency: a bin there is never moved.
inline constexpr float kTiltPivotHz = 1000.0f;

// For bins 0 .. n/2: octaves from the pivot to the bin's frequency (taken as
// at least 1 Hz); the tilt in dB per octave times this is the bin's offset.
// Entry 0 is 0: the DC bin is never tilted.
std::vector<float> tiltOctaves(float rate, std::size_t n);

// The pitch class (0 C, 1 C sharp, ... 9 A, 11 B) of the equal-tempered note
// nearest to hz, with A at 440 Hz; a frequency exactly between two notes
// goes to the one further from A 440. hz must be > 0.
int pitchClassOf(float hz);

// The chroma listens from A1 to 5 kHz, where the notes played, rather than
// rumble or upper harmonics and noise, carry most of the energy.
inline constexpr float kChromaLowestHz = 55.0f;
inline constexpr float kChromaHighestHz = 5000.0f;

// The bins of an n-point transform at `rate` whose frequency lies within the
// chroma's range, [first, end), with the pitch class of each. Empty when no
// bin from 1 up does.
struct ChromaBins {
    std::size_t first = 0;
    std::size_t end = 0;
    std::vector<uint8_t> pitchClass; // pitchClass[k - first] for bin k
};
ChromaBins chromaBins(float rate, std::size_t n);

// For fractional-octave smoothing: each bin's window [low, high) of bins
// whose powers it averages, spanning the width geometrically centred on the
// bin. Bin 0 (DC) is its own window and enters no other.
class SmoothingWindows {
public:
    // Allocates the windows of `bins` bins; build() fills them.
    explicit SmoothingWindows(std::size_t bins);

    // Windows for a width of `octaves` (> 0). Allocates nothing.
    void build(float octaves);

    uint32_t low(std::size_t k) const { return low_[k]; }
    uint32_t high(std::size_t k) const { return high_[k]; }
    // 1 / (high - low): a multiplication per bin instead of a division.
    double inverseCount(std::size_t k) const { return inverseCount_[k]; }

private:
    std::vector<uint32_t> low_;
    std::vector<uint32_t> high_;
    std::vector<double> inverseCount_;
};

} // namespace velorin
