// How the output compares with the reference: the reference's peak, the
// correlation of the two mono sums, and how the two would sum in the low end
// (below 150 Hz, and in bands at 40, 70 and 120 Hz). Audio thread only.
#pragma once

#include "section_lanes.h"

#include <cstddef>

namespace velorin {

class ReferenceAnalysis {
public:
    static constexpr int kBands = 3;
    static constexpr float kBandHz[kBands] = {40.0f, 70.0f, 120.0f};

    // Engine creation, reset and preparation: the analysis filters designed
    // for the rate with zero state, every accumulator cleared.
    void reset(float sampleRate);

    // A block with a reference: the processed output and the reference
    // (infinite or NaN reference samples count as 0). referencePower is the
    // smoothed power of the reference's mono sum, already updated for this
    // block: the level match keeps it, and the figures here share it.
    void process(const float* left, const float* right, const float* refLeft, const float* refRight,
                 std::size_t frames, float sampleRate, float referencePower);

    // The published figures, from the smoothed accumulators.
    float rms() const;                 // of the reference's mono sum, linear
    float correlation() const;
    float lowCorrelation() const;
    float lowSum() const;              // dB, -60..6
    float bandSum(int band) const;     // dB, -60..6
    float bandLevel(int band) const;   // dB of the output in the band

    float peak = 0.0f; // decaying peak of the reference, linear

private:
    // Smoothed powers of the output's and the reference's part of a signal
    // path, and of their product.
    struct Pair {
        float main = 0.0f, ref = 0.0f, product = 0.0f;
    };

    static float sumChange(const Pair& p);

    Pair full_;            // ref: the level match's reference power, as handed in
    Pair low_;             // below 150 Hz
    Pair bands_[kBands];

    // Lanes: the 150 Hz low-pass, then the band-passes at 40, 70 and 120 Hz;
    // each filter is two identical sections in series. One set of sections
    // for the output's mono sum and one for the reference's.
    SectionLanes mainSections_[2];
    SectionLanes refSections_[2];
};

} // namespace velorin
