// Every measurement of the processed output, run after the chain on each
// block: levels, true peak, loudness and, when the block has a reference,
// the reference figures. The engine's meter block (published_meters.h)
// publishes them for other threads. Audio thread only.
#pragma once

#include "loudness.h"
#include "output_levels.h"
#include "reference_analysis.h"
#include "true_peak.h"

#include <cstdint>

namespace velorin {

class Metering {
public:
    // Creation, reset and preparation: everything designed for the rate and
    // every figure empty. Must not overlap process().
    void reset(float sampleRate);

    // The loudness reset: integrated loudness, range, maxima, true peaks and
    // the clip count start again.
    void resetLoudness();

    // One processed block. The reference is null when the block has none;
    // referencePower is the level match's, already updated for this block.
    void process(const float* left, const float* right, const float* refLeft, const float* refRight,
                 uint64_t frames, float referencePower);

    // Whether the last block had a reference; its reference figures are
    // only new when it had.
    bool hadReference() const { return hadReference_; }

    OutputLevels levels;
    TruePeakMeter truePeak;
    LoudnessMeter loudness;
    ReferenceAnalysis reference;

private:
    float sampleRate_ = 48000.0f;
    bool hadReference_ = false; // in the last block
};

} // namespace velorin
