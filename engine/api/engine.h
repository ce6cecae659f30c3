// The engine behind the opaque handle of lib.h. Internal: callers use lib.h;
// the engine's own tests include this to observe its state.
#pragma once

#include "chain.h"
#include "engine_params.h"
#include "generator_state.h"
#include "history_ring.h"
#include "lib.h"
#include "metering.h"
#include "published_meters.h"

#include <atomic>
#include <cstdint>

struct Engine {
    // Allocates everything the engine will ever need except grown generator
    // buffers; may throw std::bad_alloc.
    explicit Engine(float requestedSampleRate);

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Must not overlap process(). maxBlock (<= 0 for unknown) pre-sizes the
    // test signal's reference buffers, so that blocks up to that length never
    // allocate on the audio thread; may throw std::bad_alloc.
    void prepare(float requestedSampleRate, int32_t maxBlock);
    void reset();

    // Audio thread.
    void process(float* left, float* right, const float* refLeft, const float* refRight, uint64_t frames);
    void setParam(uint32_t index, float value);

    float sampleRate;
    velorin::EngineParams params;

    velorin::Chain chain; // the audible half of process, up to the output guard

    velorin::Metering metering; // what the meter block shows, measured on the chain's output

    velorin::PublishedMeters meters; // the meter block, published from the metering and the level match

    velorin::HistoryRing mainRing; // processed output
    velorin::HistoryRing refRing;  // the reference each block was compared with

    velorin::GeneratorState generator; // the test signals of sim.h

    // Set from any thread, taken by the audio thread at the start of a block.
    std::atomic<int32_t> loudnessResetRequested{0};

private:
    // Current values jump to their targets and every parameter-dependent
    // filter is designed from them.
    void forceParameterUpdate();

    // The measurements and the ring writes of one processed block; the
    // reference is null when the block has none.
    void recordOutput(const float* left, const float* right, const float* refLeft, const float* refRight,
                      uint64_t frames);
};
