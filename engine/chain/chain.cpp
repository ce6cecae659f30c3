#include "chain.h"

#include "band_filter.h"
#include "biquad_design.h"
#include "denormals_flushed.h"
#include "finite_figures.h"
#include "stereo_cascade.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace velorin {

void Chain::reset(float sampleRate, bool trainerOn)
{
    trainer.reset(trainerOn);
    highPass.clear();
    lowPass.clear();
    bandFilter.clear();
    listenBands.clear();
    listenBands.design(sampleRate);
    troubleEq.clear();
    crossover.clear();
    levelMatch.reset();
}

void Chain::updateParameters(EngineParams& params, float sampleRate, bool forced)
{
    if (forced)
        params.settleAll();
    else
        params.stepFilterValues();

    // Also while bypassed, so that a stage switching on starts from its
    // current setting. A design is repeated only when what it is made from
    // moved: while a value glides, not in the blocks after.
    const SectionDesign hp{params.hpFreq.current, 0.0f, 0.0f, 0, sampleRate};
    if (forced || hp != highPassDesign_)
        highPass.coeffs = designHighPass(hp.frequency, kButterworthQ, sampleRate);
    const SectionDesign lp{params.lpFreq.current, 0.0f, 0.0f, 0, sampleRate};
    if (forced || lp != lowPassDesign_)
        lowPass.coeffs = designLowPass(lp.frequency, kButterworthQ, sampleRate);
    const SectionDesign band{params.bandFreq.current, params.bandQ.current, params.bandGain.current, params.bandMode,
                             sampleRate};
    if (forced || band != bandFilterDesign_)
        bandFilter.coeffs = designBandFilter(band.mode, band.frequency, band.q, band.gainDb, sampleRate);
    highPassDesign_ = hp;
    lowPassDesign_ = lp;
    bandFilterDesign_ = band;

    const CrossoverCorners corners = spacedCorners(params.xoverLow.current, params.xoverHigh.current, sampleRate);
    if (forced) {
        crossover.design(corners, params.xoverSlope48, sampleRate);
        troubleEq.design(params.bandGain.current, params.troubleCut, sampleRate);
    } else {
        crossover.follow(corners, params.xoverSlope48, sampleRate);
        troubleEq.follow(params.bandGain.current, params.troubleCut, sampleRate);
    }
}

void Chain::process(EngineParams& params, float sampleRate, float* left, float* right, const float* refLeft,
                    const float* refRight, uint64_t frames)
{
    // The engine's flat interface sets the mode too; the chain does not rely
    // on its caller for it, so its output and cost are the same either way.
    const DenormalsFlushed flushed;
    updateParameters(params, sampleRate, false);
    params.outputGain.step();

    Block& b = block_;
    b.crossoverBands = {params.xoverGainLow.current, params.xoverGainMid.current, params.xoverGainHigh.current,
                        params.xoverSoloLow, params.xoverSoloMid, params.xoverSoloHigh};
    b.crossoverOn = !Crossover::neutral(b.crossoverBands);
    const bool hasReference = refLeft != nullptr && refRight != nullptr;
    levelMatch.beginBlock(hasReference, params.levelMatch);
    b.trainerRuns = trainer.beginBlock(params.trainerOn, sampleRate);
    // Constant over the block: parameter changes arrive in block-sized steps.
    b.gain = params.outputGain.current * levelMatch.gain;

    b.beforeCount = 0;
    if (params.hpFreq.current > EngineParams::kHighPassOffUpToHz)
        b.beforeBands[b.beforeCount++] = &highPass;
    if (params.lpFreq.current < EngineParams::kLowPassOffFromHz)
        b.beforeBands[b.beforeCount++] = &lowPass;
    b.afterCount = 0;
    if (params.bandMode != kBandOff)
        b.afterBands[b.afterCount++] = &bandFilter;
    if (troubleEq.active(params.troubleMask))
        b.afterCount += troubleEq.appendSections(params.troubleMask, b.afterBands + b.afterCount);

    b.inputSum = b.noiseSum = b.mainSum = 0.0f;
    for (uint64_t done = 0; done < frames;) {
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(kChunkFrames, frames - done));
        runChunk(params, left + done, right + done, n);
        done += n;
    }

    repairStates();
    const std::size_t n = static_cast<std::size_t>(frames);
    levelMatch.endBlock(b.mainSum, n, sampleRate);
    if (hasReference)
        levelMatch.measureReference(refLeft, refRight, n, sampleRate);
    trainer.endBlock(n, sampleRate, b.inputSum, b.trainerRuns, b.noiseSum);
}

void Chain::runChunk(const EngineParams& params, float* left, float* right, std::size_t frames)
{
    Block& b = block_;
    float* l = chunkLeft_;
    float* r = chunkRight_;

    // The input guard and the trainer run inside the first cascade's loop,
    // where their work hides the latency of its sections. Both inputs of every
    // frame are read before any output is written.
    float inputSum = b.inputSum;
    const auto input = [&](std::size_t i, float& inL, float& inR) {
        inL = finiteOrZero(left[i]);
        inR = finiteOrZero(right[i]);
        const float mono = (inL + inR) / 2.0f;
        inputSum += mono * mono;
    };
    const auto store = [l, r](std::size_t i, float outL, float outR) { l[i] = outL, r[i] = outR; };
    if (b.trainerRuns) {
        Trainer::Mix mix(trainer, b.noiseSum);
        const auto mixed = [&](std::size_t i, float& inL, float& inR) {
            input(i, inL, inR);
            mix.frame(inL, inR);
        };
        runCascade(b.beforeBands, b.beforeCount, frames, mixed, store);
        b.noiseSum = mix.finish();
    } else {
        runCascade(b.beforeBands, b.beforeCount, frames, input, store);
    }
    b.inputSum = inputSum;

    if (params.listenMask != 0)
        listenBands.process(l, r, frames, params.listenMask);
    runCascade(b.afterBands, b.afterCount, l, r, frames);
    if (b.crossoverOn)
        crossover.process(l, r, frames, b.crossoverBands);

    writeOutput(params, l, r, left, right, frames);
}

namespace {

// Polarity, the level match's sum, the output gain, the monitor mode and the
// output guard of one frame, or of four frames side by side: the same
// arithmetic either way, and the sum taken frame by frame in order.
template <typename Value> struct OutputStage {
    float signLeft, signRight, gain;
    uint32_t monitor;

    template <typename AddSquares> void run(Value l, Value r, Value& outL, Value& outR, AddSquares&& addSquares) const
    {
        outL = l * signLeft;
        outR = r * signRight;
        // Level match compares the polarity-corrected signal before the gain.
        const Value mono = (outL + outR) / 2.0f;
        addSquares(mono * mono);
        outL *= gain;
        outR *= gain;
        if (monitor == 1 || monitor == 2) {
            outL = outR = (outL + outR) / 2.0f;
        } else if (monitor == 3) {
            outL = outR = (outL - outR) / 2.0f;
        }
    }
};

// NaN and infinities read as silence, in each lane.
Lanes finiteLanesOrZero(Lanes v)
{
    return keepLanes(v, absLanes(v) <= std::numeric_limits<float>::max());
}

} // namespace

void Chain::writeOutput(const EngineParams& params, const float* l, const float* r, float* left, float* right,
                        std::size_t frames)
{
    const float signLeft = params.polarityLeft ? -1.0f : 1.0f;
    const float signRight = params.polarityRight ? -1.0f : 1.0f;
    float mainSum = block_.mainSum;
    std::size_t i = 0;
    const OutputStage<Lanes> four{signLeft, signRight, block_.gain, params.monitorMode};
    for (; i + 4 <= frames; i += 4) {
        Lanes outL, outR;
        four.run(loadLanes(l + i), loadLanes(r + i), outL, outR, [&](Lanes squares) {
            mainSum = mainSum + squares[0] + squares[1] + squares[2] + squares[3];
        });
        outL = finiteLanesOrZero(outL);
        outR = finiteLanesOrZero(outR);
        // Left first: one buffer for both keeps the right output.
        std::memcpy(left + i, &outL, sizeof outL);
        std::memcpy(right + i, &outR, sizeof outR);
    }
    const OutputStage<float> one{signLeft, signRight, block_.gain, params.monitorMode};
    for (; i < frames; ++i) {
        float outL, outR;
        one.run(l[i], r[i], outL, outR, [&](float square) { mainSum += square; });
        left[i] = finiteOrZero(outL);
        right[i] = finiteOrZero(outR);
    }
    block_.mainSum = mainSum;
}

void Chain::repairStates()
{
    highPass.repair();
    lowPass.repair();
    bandFilter.repair();
    listenBands.repair();
    troubleEq.repair();
    crossover.repair();
}

} // namespace velorin
