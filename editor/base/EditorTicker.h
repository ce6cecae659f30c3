// One tick of the editor's 33 ms timer: what runs, in which order, and what it
// costs. The steps are passed in, so the sequence runs without a window.
// Message thread only.
#pragma once

#include "EditorClock.h"
#include "lib.h"

#include <functional>

class EditorTicker
{
public:
    /// What a tick drives; every step is there (a test passes do-nothing ones).
    struct Steps
    {
        std::function<bool()> isShowing;
        std::function<void()> refreshPeers;
        std::function<void (const TarnMeters&, bool refActive)> pushMeters;
        std::function<void (const TarnMeters&)> trackMatchTick;
        std::function<void (const TarnMeters&)> experimentTick;
        std::function<void (const TarnMeters&, bool refActive)> pushSpectrum;
    };

    static constexpr int defaultRefreshMs = 60;

    /// `engine` is the instance's own engine, read for its meter snapshot.
    EditorTicker (EditorClock& clock, const Engine* engine, Steps steps);

    /// While the page is not showing, nothing happens (not even the averages
    /// move). Otherwise: the peer list, the meter snapshot (read once and
    /// handed to every step) and the meter event, the Live features, and once
    /// per refresh period the spectrum event.
    void tick();

    /// How often the spectrum event goes out, in milliseconds.
    void setRefreshPeriodMs (int ms) noexcept { refreshMs = ms; }
    int getRefreshPeriodMs() const noexcept { return refreshMs; }

    /// Moving averages of the tick's costs in milliseconds. The meter event of
    /// a tick carries them as they stood before that tick.
    double tickMs = 0, metersMs = 0, spectrumMs = 0;
    /// Written by the spectrum push, which measures the peers' share itself.
    double peersMs = 0;

private:
    EditorClock& clock;
    const Engine* engine;
    Steps steps;
    int refreshMs = defaultRefreshMs;
    // Millisecond counter of the last spectrum push; 0 makes the first showing
    // tick push one.
    juce::uint32 lastSpectrumMs = 0;

    JUCE_DECLARE_NON_COPYABLE (EditorTicker)
};
