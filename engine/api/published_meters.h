// The meter block that the audio thread rewrites every block and other threads
// copy out as TarnMeters.
#pragma once

#include "lib.h"
#include "metering.h"

#include <atomic>
#include <cstdint>

namespace velorin {

// Same fields and order as TarnMeters. Each value is a relaxed atomic so that
// a reader never sees a torn float; a copy may mix two consecutive blocks.
struct PublishedMeters {
    std::atomic<float> rmsL{0.0f}, rmsR{0.0f};
    std::atomic<float> peakL{0.0f}, peakR{0.0f};
    std::atomic<float> corr{0.0f};
    std::atomic<float> refRms{0.0f};
    std::atomic<float> refPeak{0.0f};
    std::atomic<float> refCorr{0.0f};
    std::atomic<float> refActive{0.0f};
    std::atomic<float> refLowCorr{0.0f};
    std::atomic<float> refLowSum{0.0f};
    // Survive a reset: they describe the last block that had a reference.
    std::atomic<float> refLowBandSum[3]{0.0f, 0.0f, 0.0f};
    std::atomic<float> refLowBandLevel[3]{0.0f, 0.0f, 0.0f};
    std::atomic<float> matchGain{1.0f};
    std::atomic<float> truePeakL{0.0f}, truePeakR{0.0f};
    std::atomic<float> maxTruePeak{0.0f};
    std::atomic<uint32_t> clips{0}; // counted as an integer so it stays exact
    std::atomic<float> lufsM{-100.0f}, lufsS{-100.0f}, lufsI{-100.0f};
    std::atomic<float> lra{0.0f};
    std::atomic<float> maxM{-100.0f}, maxS{-100.0f};

    // Back to the creation values, except the low-band figures.
    void clearForReset();

    // Audio thread, after each block: the metering's figures of the block;
    // the match gain is the chain's to write.
    void publish(const Metering& metering);

    // Audio thread, at a loudness reset: what the metering restarted, at once.
    void publishLoudnessReset(const Metering& metering);

    // Any thread.
    void copyTo(TarnMeters& destination) const;
};

static_assert(sizeof(TarnMeters) == 28 * 4, "TarnMeters is 28 consecutive floats");
static_assert(sizeof(PublishedMeters) == sizeof(TarnMeters), "one 32-bit slot per meter value");
static_assert(std::atomic<float>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free,
              "readers must never block the audio thread");

} // namespace velorin
