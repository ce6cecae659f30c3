/*
 * Runs one timer tick when the page shows. It calls the passed-in steps in a fixed order, reads
 * the engine's meters once for all of them, and pushes the spectrum only once the refresh period
 * has passed. Costs feed moving averages with weights 0.1 and 0.2.
 */
#include "EditorTicker.h"

EditorTicker::EditorTicker (EditorClock& c, const Engine* e, Steps s)
    : clock (c), engine (e), steps (std::move (s))
{
    jassert (steps.isShowing && steps.refreshPeers && steps.pushMeters && steps.trackMatchTick && steps.experimentTick
             && steps.pushSpectrum);
}

void EditorTicker::tick()
{
    if (! steps.isShowing())
        return;

    const double t0 = clock.highResolutionMs();

    steps.refreshPeers();

    TarnMeters meters {};
    dsp_engine_get_meters (engine, &meters);
    // The snapshot carries the flag as a float; above 0.5 counts as on.
    const bool refActive = meters.refActive > 0.5f;

    steps.pushMeters (meters, refActive);
    // Measured from t0, so it takes in the peer refresh as well as the meter push.
    metersMs += 0.1 * (clock.highResolutionMs() - t0 - metersMs);

    // Find-my-track goes before the experiment: both read this tick's meters.
    steps.trackMatchTick (meters);
    steps.experimentTick (meters);

    // Unsigned difference: right across the counter's wrap.
    const juce::uint32 now = clock.millisecondCounter();
    // jmax turns a negative period into 0, so every showing tick then pushes.
    if (now - lastSpectrumMs >= (juce::uint32) juce::jmax (0, refreshMs))
    {
        lastSpectrumMs = now;
        const double t1 = clock.highResolutionMs();
        steps.pushSpectrum (meters, refActive);
        spectrumMs += 0.2 * (clock.highResolutionMs() - t1 - spectrumMs);
    }

    tickMs += 0.1 * (clock.highResolutionMs() - t0 - tickMs);
}
