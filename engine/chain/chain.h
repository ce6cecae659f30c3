// The processing chain: what the engine does to the audio before it is
// measured. Input guard, trainer, high- and low-pass, listen bands, band
// filter, trouble EQ, crossover, polarity, output gain with level match,
// monitor mode, output guard. A stage that is neutral is skipped and its
// states are kept for when it comes back.
#pragma once

#include "crossover.h"
#include "engine_params.h"
#include "level_match.h"
#include "listen_bands.h"
#include "stereo_cascade.h"
#include "stereo_section.h"
#include "trainer.h"
#include "trouble_eq.h"

#include <cstddef>
#include <cstdint>

namespace velorin {

class Chain {
public:
    // Clears every state, designs the fixed filters for the rate and puts the
    // trainer where its switch says. A forced parameter update must follow
    // before the next block.
    void reset(float sampleRate, bool trainerOn);

    // The block-start update of the smoothed values and the filters that
    // depend on them. Forced (creation, reset, preparation): every value jumps
    // to its target, output gain included, and every such filter is designed.
    void updateParameters(EngineParams& params, float sampleRate, bool forced);

    // Audio thread. One block in place; the reference is null when the block
    // has none. left and right may be one buffer: each frame's inputs are read
    // before its outputs are written, left first.
    void process(EngineParams& params, float sampleRate, float* left, float* right, const float* refLeft,
                 const float* refRight, uint64_t frames);

    // Whether the listen bands and the crossover use 8-lane vectors where
    // the processor has them (the default); the output is the same.
    void useWideLanes(bool on)
    {
        listenBands.useWideLanes(on);
        crossover.useWideLanes(on);
    }

    Trainer trainer;
    StereoSection highPass;
    StereoSection lowPass;
    ListenBands listenBands;
    StereoSection bandFilter;
    TroubleEq troubleEq;
    Crossover crossover;
    LevelMatch levelMatch;

private:
    // The stages run stage by stage over stretches this long, so that no
    // sample pays for a stage's on/off test; small enough to stay in L1.
    static constexpr std::size_t kChunkFrames = 256;

    void runChunk(const EngineParams& params, float* left, float* right, std::size_t frames);
    // From the chunk's buffers to the caller's.
    void writeOutput(const EngineParams& params, const float* l, const float* r, float* left, float* right,
                     std::size_t frames);
    void repairStates();

    // What a single-section filter was last designed from.
    struct SectionDesign {
        float frequency, q, gainDb;
        uint32_t mode;
        float sampleRate;
        bool operator==(const SectionDesign&) const = default;
    };
    SectionDesign highPassDesign_{}, lowPassDesign_{}, bandFilterDesign_{};

    float chunkLeft_[kChunkFrames];
    float chunkRight_[kChunkFrames];

    // Per block: what runs, and the sums the followers need.
    struct Block {
        StereoSection* beforeBands[2];
        int beforeCount;
        StereoSection* afterBands[1 + TroubleEq::kBands];
        static_assert(1 + TroubleEq::kBands <= kMaxCascade);
        int afterCount;
        bool trainerRuns;
        bool crossoverOn;
        CrossoverBands crossoverBands;
        float gain;
        float inputSum;
        float noiseSum;
        float mainSum;
    } block_{};
};

} // namespace velorin
