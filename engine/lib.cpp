// The flat interface: null checks, then the engine does the work.
#include "lib.h"

#include "denormals_flushed.h"
#include "engine.h"
#include "scope_readout.h"

#include <new>

extern "C" {

Engine* dsp_engine_new(float sampleRate, uint32_t /*blockSize*/)
{
    // Exceptions must not cross the C boundary; every function accepts null.
    try {
        // The sample rate is passed on, and the blockSize argument is ignored.
        return new Engine(sampleRate);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void dsp_engine_free(Engine* engine)
{
    // Deleting null does nothing, so a null engine may be freed.
    delete engine;
}

void dsp_engine_prepare(Engine* engine, float sampleRate, int32_t maxBlock)
{
    if (!engine)
        return;
    try {
        engine->prepare(sampleRate, maxBlock);
    } catch (const std::bad_alloc&) {
        // Only the buffers' pre-sizing failed; the engine is prepared.
    }
}

void dsp_engine_reset(Engine* engine)
{
    if (engine)
        engine->reset();
}

void dsp_engine_process(Engine* engine, float* left, float* right,
                        const float* refLeft, const float* refRight, uint64_t frames)
{
    // Nothing is processed and the rings do not advance when an output channel is missing or the
    // block is empty.
    if (!engine || !left || !right || frames == 0)
        return;
    // A reference with one channel missing is treated as no reference at all, and the reference
    // ring then records silence for the block.
    if (!refLeft || !refRight)
        refLeft = refRight = nullptr;
    // A scoped guard that stays alive until process returns.
    const velorin::DenormalsFlushed flushed;
    engine->process(left, right, refLeft, refRight, frames);
}

void dsp_engine_set_param(Engine* engine, uint32_t index, float value)
{
    if (engine)
        engine->setParam(index, value);
}

void dsp_engine_request_loudness_reset(Engine* engine)
{
    // This only raises the flag with a release store; nothing is reset inside this call.
    if (engine)
        engine->loudnessResetRequested.store(1, std::memory_order_release);
}

void dsp_engine_get_meters(const Engine* engine, TarnMeters* destination)
{
    if (engine && destination)
        engine->meters.copyTo(*destination);
}

uint64_t dsp_max_scope_frames(void)
{
    return velorin::kMaxScopeFrames;
}

uint64_t dsp_engine_history_position(const Engine* engine)
{
    // A null engine reports 0, the same as a fresh ring.
    return engine ? engine->mainRing.position() : 0;
}

uint64_t dsp_engine_copy_history(const Engine* engine, float* destination, uint64_t frames)
{
    if (!engine || !destination)
        return 0;
    // Returns min(frames, ring length). The destination needs twice that many floats.
    return engine->mainRing.copyNewest(destination, frames);
}

uint64_t dsp_engine_scope(const Engine* engine, float* mainDestination, float* refDestination, uint64_t points,
                          uint64_t window, int32_t trigger)
{
    // refDestination is deliberately left unchecked, and passing null skips the reference readout.
    if (!engine || !mainDestination)
        return 0;
    // Any nonzero trigger value turns the trigger on.
    return velorin::scopeNewest(engine->mainRing, engine->refRing, mainDestination, refDestination, points, window,
                                trigger != 0);
}

uint64_t dsp_engine_scope_at(const Engine* engine, float* mainDestination, float* refDestination, uint64_t points,
                             uint64_t window, uint64_t start)
{
    if (!engine || !mainDestination)
        return 0;
    // start is a ring frame taken modulo the ring length, so 600000 reads from frame 75712.
    return velorin::scopeFrom(engine->mainRing, engine->refRing, mainDestination, refDestination, points, window,
                              start);
}

} // extern "C"
