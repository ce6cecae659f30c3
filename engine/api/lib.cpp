// The flat interface: null checks, then the engine, an analyser, the
// process's transform planner or the key estimate does the work.
#include "lib.h"

#include "analyser.h"
#include "denormals_flushed.h"
#include "engine.h"
#include "fft_planner.h"
#include "key_estimate.h"
#include "scope_readout.h"

#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

extern "C" {

// The block size plays no part: prepare's maxBlock does the pre-sizing, and bad_alloc is the only
// failure that shows, as null.
Engine* dsp_engine_new(float sampleRate, uint32_t /*blockSize*/)
{
    // Exceptions must not cross the C boundary; every function accepts null.
    try {
        return new Engine(sampleRate);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void dsp_engine_free(Engine* engine)
{
    // Deleting a null pointer does nothing, so no check is needed; no process call may be running
    // on this engine.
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
    // Returning here means an empty block neither writes history nor publishes meters.
    if (!engine || !left || !right || frames == 0)
        return;
    // A lone reference channel is dropped, so the engine sees both pointers or neither and treats
    // the block as one without a reference.
    if (!refLeft || !refRight)
        refLeft = refRight = nullptr;
    // Declared before the call so that the mode covers all of process; its destructor restores the
    // caller's mode at the closing brace.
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
    // Storing 1 again before the audio thread takes the flag changes nothing, so requests within
    // one block collapse into one.
    if (engine)
        engine->loudnessResetRequested.store(1, std::memory_order_release);
}

void dsp_engine_get_meters(const Engine* engine, TarnMeters* destination)
{
    // The copy loads value by value and never waits for the audio thread.
    if (engine && destination)
        engine->meters.copyTo(*destination);
}

uint64_t dsp_max_scope_frames(void)
{
    // A constant, so it needs no engine.
    return velorin::kMaxScopeFrames;
}

uint64_t dsp_engine_history_position(const Engine* engine)
{
    // A null engine reads 0, which is also a real ring position, so callers cannot tell the two
    // apart from this value.
    return engine ? engine->mainRing.position() : 0;
}

uint64_t dsp_engine_copy_history(const Engine* engine, float* destination, uint64_t frames)
{
    if (!engine || !destination)
        return 0;
    return engine->mainRing.copyNewest(destination, frames);
}

uint64_t dsp_engine_scope(const Engine* engine, float* mainDestination, float* refDestination, uint64_t points,
                          uint64_t window, int32_t trigger)
{
    if (!engine || !mainDestination)
        return 0;
    // Any non-zero trigger, -1 as well as 1, turns triggering on.
    return velorin::scopeNewest(engine->mainRing, engine->refRing, mainDestination, refDestination, points, window,
                                trigger != 0);
}

uint64_t dsp_engine_scope_at(const Engine* engine, float* mainDestination, float* refDestination, uint64_t points,
                             uint64_t window, uint64_t start)
{
    if (!engine || !mainDestination)
        return 0;
    return velorin::scopeFrom(engine->mainRing, engine->refRing, mainDestination, refDestination, points, window,
                              start);
}

// The analysers: each reads the rings of the engine its call names.

Analyser* dsp_analyser_new(uint64_t size, float sampleRate)
{
    // Exceptions must not cross the C boundary; every function accepts null.
    try {
        return new Analyser(size, sampleRate);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::invalid_argument&) {
        // The transform refuses illegal sizes; fftSizeFor never makes one.
        return nullptr;
    }
}

void dsp_analyser_free(Analyser* analyser)
{
    delete analyser;
}

uint64_t dsp_analyser_process(Analyser* analyser, const Engine* engine, int32_t source, int32_t channel,
                              uint32_t avg)
{
    if (!analyser || !engine)
        return 0;
    // Every source other than 1, e.g. 0, 2 or -1, reads the output ring.
    const velorin::HistoryRing& ring = source == 1 ? engine->refRing : engine->mainRing;
    const velorin::DenormalsFlushed flushed;
    analyser->process(ring, Analyser::channelFor(channel), avg);
    // The count is the analyser's own, N/2 + 1, whatever the engine's rings held.
    return analyser->binCount();
}

uint64_t dsp_analyser_get_spectrum(const Analyser* analyser, float* spectrumDb, float* peakDb, uint64_t max)
{
    // A null destination is left to copySpectrum, which skips it; only a null analyser gives 0
    // here.
    return analyser ? analyser->copySpectrum(spectrumDb, peakDb, max) : 0;
}

void dsp_analyser_reset(Analyser* analyser)
{
    if (analyser)
        analyser->reset();
}

void dsp_analyser_reset_peaks(Analyser* analyser)
{
    if (analyser)
        analyser->resetPeaks();
}

void dsp_analyser_configure(Analyser* analyser, float tilt, float smoothing, int32_t peakMode)
{
    if (analyser)
        analyser->configure(tilt, smoothing, peakMode);
}

uint64_t dsp_analyser_bin_count(const Analyser* analyser)
{
    return analyser ? analyser->binCount() : 0;
}

uint64_t dsp_analyser_fft_size(const Analyser* analyser)
{
    return analyser ? analyser->fftSize() : 0;
}

void dsp_analyser_chroma(const Analyser* analyser, float* destination)
{
    if (analyser && destination)
        analyser->chroma(destination);
}

// The process's transform planner, which every analyser's transform uses.
void dsp_fft_use_wisdom(const char* saved, uint64_t length, DspFftWisdomSink sink, void* context)
{
    // Left default-constructed when no sink is given, so the planner has nothing to call.
    velorin::FftPlanner::WisdomSink forward;
    if (sink)
        forward = [sink, context](std::string_view wisdom) { sink(context, wisdom.data(), wisdom.size()); };
    // A null saved pointer gives an empty view whatever length says, so length is never applied to
    // a null pointer.
    const std::string_view bytes = saved ? std::string_view(saved, static_cast<std::size_t>(length)) : std::string_view();
    velorin::FftPlanner::process().useWisdom(bytes, std::move(forward));
}

// The key estimate needs no engine and no analyser: it takes a chroma.
int32_t dsp_detect_key(const float* chroma, float* bestCorrelation, float* margin, int32_t* runnerUp)
{
    // The null result, 0, is also the index of C major, so callers must check the chroma
    // themselves.
    if (!chroma)
        return 0;
    // correlateKeys scores the chroma against every key; rankKeys picks the best, the runner-up
    // and the margin between them.
    const velorin::KeyEstimate estimate = velorin::rankKeys(velorin::correlateKeys(chroma));
    // Each optional output is written on its own, so any mix of null destinations works.
    if (bestCorrelation)
        *bestCorrelation = estimate.correlation;
    if (margin)
        *margin = estimate.margin;
    if (runnerUp)
        *runnerUp = estimate.runnerUp;
    return estimate.key;
}

} // extern "C"
