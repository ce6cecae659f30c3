// The musical key that best fits a pitch-class profile (chroma): Pearson
// correlation with the Krumhansl-Kessler major and minor profiles in all
// twelve transpositions. Pure functions: no state, no allocation, any thread.
#pragma once

#include <array>

namespace velorin {

// Key index: 0..11 major with tonic pitch class = index, 12..23 minor with
// tonic pitch class = index - 12. Pitch class 0 is C.
inline constexpr int kKeyCount = 24;

using KeyCorrelations = std::array<float, kKeyCount>;

struct KeyEstimate {
    int key = 0;
    int runnerUp = 1;
    float correlation = 0.0f;  ///< of the best key
    float margin = 0.0f;       ///< best minus runner-up, never negative
};

// The correlation of the 12-value chroma with every key, in 32-bit floats. A
// key whose correlation is undefined (a flat chroma: squared deviations summing
// to 1e-12 or less) or not finite (non-finite values, or values too large for
// 32-bit sums of squares) gets 0.
KeyCorrelations correlateKeys(const float* chroma);

// Best: the lowest index with the highest correlation. Runner-up: the lowest
// index with the highest correlation among the other 23.
KeyEstimate rankKeys(const KeyCorrelations& correlations);

} // namespace velorin
