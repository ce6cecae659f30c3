#include "engine.h"

#include <cmath>

Engine::Engine(float requestedSampleRate) : sampleRate(acceptedSampleRate(requestedSampleRate))
{
    // TODO: design every filter for the rate with zero state and seed the
    // generator's noise sources. The loudness state starts empty through the
    // meter block's initial values.
    forceParameterUpdate();
}

float Engine::acceptedSampleRate(float requested)
{
    return std::isfinite(requested) && requested > 1000.0f ? requested : kFallbackSampleRate;
}

void Engine::prepare(float requestedSampleRate)
{
    sampleRate = acceptedSampleRate(requestedSampleRate);
    // TODO: clear and redesign the crossover, listen bands and trouble EQ for
    // the new rate; redesign the K-weighting and empty the loudness and
    // true-peak state, recomputing the loudness block length.
    reset();
}

void Engine::reset()
{
    // TODO: clear the high-pass, low-pass, band, crossover, listen-band and
    // trouble-EQ states (redesigning the last three), the meter accumulators,
    // the reference analysis filters and level-match powers, the K-weighting
    // and the loudness state; redesign the generator's filters.
    trainer.reset(params.trainerOn);
    generator.restart();
    meters.clearForReset();
    forceParameterUpdate();
    // Parameters, both history rings with their positions and a pending
    // loudness-reset request are kept on purpose.
}

void Engine::process([[maybe_unused]] float* left, [[maybe_unused]] float* right,
                     [[maybe_unused]] const float* refLeft, [[maybe_unused]] const float* refRight,
                     [[maybe_unused]] uint64_t frames)
{
    // Taken once per block, so a request arriving mid-block waits for the next.
    if (loudnessResetRequested.exchange(0, std::memory_order_acquire) != 0) {
        // TODO: empty the loudness statistics and the since-reset maxima.
    }
    // TODO: test signal, chain, measurements and ring writes. Until then the
    // block passes through unchanged. When left and right are one buffer, each
    // frame's inputs must be read before its outputs are written, left first.
}

void Engine::setParam(uint32_t index, float value)
{
    if (params.set(index, value, sampleRate))
        generator.restart();
}

void Engine::forceParameterUpdate()
{
    params.settleAll();
    // TODO: design every parameter-dependent filter from the settled values.
}
