#include "engine.h"

#include <cmath>

Engine::Engine(float requestedSampleRate) : sampleRate(acceptedSampleRate(requestedSampleRate))
{
    chain.reset(sampleRate, params.trainerOn);
    // TODO: design the meters' filters for the rate with zero state and seed
    // the generator's noise sources. The loudness state starts empty through
    // the meter block's initial values.
    forceParameterUpdate();
}

float Engine::acceptedSampleRate(float requested)
{
    return std::isfinite(requested) && requested > 1000.0f ? requested : kFallbackSampleRate;
}

void Engine::prepare(float requestedSampleRate)
{
    sampleRate = acceptedSampleRate(requestedSampleRate);
    // The chain's states are cleared and its filters redesigned for the new
    // rate by the reset below.
    // TODO: redesign the K-weighting and empty the loudness and true-peak
    // state, recomputing the loudness block length.
    reset();
}

void Engine::reset()
{
    chain.reset(sampleRate, params.trainerOn);
    // TODO: clear the meter accumulators, the reference analysis filters, the
    // K-weighting and the loudness state; redesign the generator's filters.
    generator.restart();
    meters.clearForReset();
    forceParameterUpdate();
    // Parameters, both history rings with their positions and a pending
    // loudness-reset request are kept on purpose.
}

void Engine::process(float* left, float* right, const float* refLeft, const float* refRight, uint64_t frames)
{
    // Taken once per block, so a request arriving mid-block waits for the next.
    if (loudnessResetRequested.exchange(0, std::memory_order_acquire) != 0) {
        // TODO: empty the loudness statistics and the since-reset maxima.
    }
    // TODO: the test signal replaces the input and the reference here.
    chain.process(params, sampleRate, left, right, refLeft, refRight, frames);
    meters.matchGain.store(chain.levelMatch.gain, std::memory_order_relaxed);
    // TODO: measurements and ring writes, on the chain's output.
}

void Engine::setParam(uint32_t index, float value)
{
    if (params.set(index, value, sampleRate))
        generator.restart();
}

void Engine::forceParameterUpdate()
{
    chain.updateParameters(params, sampleRate, true);
}
