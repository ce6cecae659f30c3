#include "engine.h"

#include "sample_rate.h"
#include "set_param.h"
#include "sim.h"

#include <algorithm>

Engine::Engine(float requestedSampleRate) : sampleRate(velorin::acceptedSampleRate(requestedSampleRate))
{
    chain.reset(sampleRate, params.trainerOn);
    // The generator's noise sources are seeded by their initialisers.
    generator.reset(sampleRate);
    metering.reset(sampleRate);
    forceParameterUpdate();
}

void Engine::prepare(float requestedSampleRate, int32_t maxBlock)
{
    sampleRate = velorin::acceptedSampleRate(requestedSampleRate);
    // The chain's states are cleared and its filters redesigned for the new
    // rate by the reset below.
    // The meters are redesigned for the new rate by the reset too.
    reset();
    // Last, so that running out of memory here still leaves a prepared
    // engine; a block longer than the buffers then grows them itself.
    generator.reserve(std::max<std::size_t>(velorin::GeneratorState::kInitialBufferFrames,
                                            static_cast<std::size_t>(std::max(maxBlock, 0))));
}

void Engine::reset()
{
    chain.reset(sampleRate, params.trainerOn);
    metering.reset(sampleRate);
    generator.reset(sampleRate);
    meters.clearForReset();
    forceParameterUpdate();
    // Parameters, both history rings with their positions and a pending
    // loudness-reset request are kept on purpose.
}

void Engine::process(float* left, float* right, const float* refLeft, const float* refRight, uint64_t frames)
{
    // Taken once per block, so a request arriving mid-block waits for the next.
    if (loudnessResetRequested.exchange(0, std::memory_order_acquire) != 0) {
        metering.resetLoudness();
        meters.publishLoudnessReset({metering, chain.levelMatch});
    }
    if (params.simulateMode != 0) {
        // The test signal replaces the host's input and side chain alike.
        if (generator.fit(frames)) {
            velorin::sim::generate(generator, params.simulateMode, left, right, static_cast<std::size_t>(frames));
            refLeft = generator.simRefLeft.data();
            refRight = generator.simRefRight.data();
        } else {
            // Out of memory for a block this long: silence rather than the
            // host's input, which the mode promised to replace.
            std::fill(left, left + frames, 0.0f);
            std::fill(right, right + frames, 0.0f);
            refLeft = refRight = nullptr;
        }
    }
    chain.process(params, sampleRate, left, right, refLeft, refRight, frames);
    recordOutput(left, right, refLeft, refRight, frames);
}

void Engine::setParam(uint32_t index, float value)
{
    if (velorin::setParam(params, index, value, sampleRate))
        generator.restart();
}

void Engine::forceParameterUpdate()
{
    chain.updateParameters(params, sampleRate, true);
}

void Engine::recordOutput(const float* left, const float* right, const float* refLeft, const float* refRight,
                          uint64_t frames)
{
    metering.process(left, right, refLeft, refRight, frames, chain.levelMatch.referencePower);
    meters.publish({metering, chain.levelMatch});
    mainRing.append(left, right, frames);
    if (refLeft && refRight)
        refRing.appendFinite(refLeft, refRight, frames);
    else
        refRing.appendSilence(frames); // keeps the two rings' positions equal
}
