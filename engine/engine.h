// The engine behind the opaque handle of lib.h. Internal: callers use lib.h;
// the engine's own tests include this to observe its state.
#pragma once

#include "chain.h"
#include "engine_params.h"
#include "generator_state.h"
#include "history_ring.h"
#include "lib.h"
#include "published_meters.h"

#include <atomic>
#include <cstdint>

struct Engine {
    // Any rate that is not finite or not above 1000 Hz runs at this one.
    static constexpr float kFallbackSampleRate = 48000.0f;

    // Allocates everything the engine will ever need except grown generator
    // buffers; may throw std::bad_alloc.
    explicit Engine(float requestedSampleRate);

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static float acceptedSampleRate(float requested);

    // Must not overlap process().
    void prepare(float requestedSampleRate);
    void reset();

    // Audio thread.
    void process(float* left, float* right, const float* refLeft, const float* refRight, uint64_t frames);
    void setParam(uint32_t index, float value);

    float sampleRate;
    velorin::EngineParams params;

    velorin::Chain chain; // the audible half of process, up to the output guard

    // TODO: K-weighting, true-peak and reference analysis filters, and the
    // meter accumulators belong here.

    velorin::PublishedMeters meters;

    velorin::HistoryRing mainRing; // processed output
    velorin::HistoryRing refRing;  // the reference each block was compared with

    velorin::GeneratorState generator;

    // Set from any thread, taken by the audio thread at the start of a block.
    std::atomic<int32_t> loudnessResetRequested{0};

private:
    // Current values jump to their targets and every parameter-dependent
    // filter is designed from them.
    void forceParameterUpdate();
};
