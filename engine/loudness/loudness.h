// Loudness after ITU-R BS.1770-4: the K-weighted power of both channels in
// 100 ms blocks, momentary (400 ms) and short-term (3 s) loudness with their
// maxima, the gated integrated loudness and the loudness range. The 100 ms
// grid runs on the sample count alone, across the host's block boundaries.
// Audio thread only.
#pragma once

#include "integrated_loudness.h"
#include "k_weighting.h"
#include "loudness_range.h"

#include <cstddef>
#include <cstdint>

namespace velorin {

class LoudnessMeter {
public:
    static constexpr int kShortTermBlocks = 30;
    static constexpr int kMomentaryBlocks = 4;
    static constexpr float kNone = -100.0f; // LUFS shown when there is nothing to measure

    // Engine creation, reset and preparation: the K-weighting and the block
    // length for the rate, every figure empty and the 100 ms grid restarted
    // at the next sample.
    void design(float sampleRate);

    // The loudness reset: the long-term figures (integrated, range, maxima).
    // The blocks stay, so momentary and short-term go on without a gap.
    void resetStatistics();

    void process(const float* left, const float* right, std::size_t frames);

    // One completed 100 ms block by its mean power (both channels summed):
    // updates every figure.
    void addBlock(double power);

    uint64_t blockLength() const { return blockLength_; }

    float momentary = kNone;
    float shortTerm = kNone;
    float integrated = kNone;
    float range = 0.0f; // LU
    float maxMomentary = kNone;
    float maxShortTerm = kNone;

private:
    double newestMean(int blocks) const;

    KWeighting kWeighting_;
    uint64_t blockLength_ = 4800; // samples per 100 ms
    uint64_t blockFill_ = 0;      // samples in the block being filled
    double blockEnergy_ = 0.0;

    double blocks_[kShortTermBlocks] = {};
    int nextBlock_ = 0;
    int blockCount_ = 0; // up to kShortTermBlocks

    IntegratedLoudness integrated_;
    LoudnessRange range_;
};

} // namespace velorin
