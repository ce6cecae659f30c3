/*
 * Counts engine analysers through the linker's wrapped entry points: each wrapper calls the real
 * function and moves one atomic counter, so counts from any thread need no lock.
 */
#include "live_analysers.h"

#include "lib.h"

#include <atomic>

namespace
{
std::atomic<int64_t> live { 0 };
} // namespace

int64_t liveAnalysers() noexcept
{
    return live.load();
}

extern "C"
{
Analyser* __real_dsp_analyser_new (uint64_t size, float sampleRate);
void __real_dsp_analyser_free (Analyser* analyser);

Analyser* __wrap_dsp_analyser_new (uint64_t size, float sampleRate)
{
    auto* analyser = __real_dsp_analyser_new (size, sampleRate);
    // A failed creation returns null and is not counted.
    if (analyser != nullptr)
        live.fetch_add (1);
    return analyser;
}

void __wrap_dsp_analyser_free (Analyser* analyser)
{
    if (analyser != nullptr)
        live.fetch_sub (1);
    __real_dsp_analyser_free (analyser);
}
}
