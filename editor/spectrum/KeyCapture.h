// Names the key of this instance's output: sums the main analyser's chroma at
// every spectrum push for a chosen time, then runs the key estimate once and
// keeps the result until the next capture ends. Message thread; the start
// request is an atomic flag that the next push takes.
#pragma once

#include "EditorClock.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

class KeyCapture
{
public:
    using Chroma = std::array<float, 12>; ///< index 0 = C

    explicit KeyCapture (EditorClock& clock);

    /// "velorinKeyCapture": {"seconds"} sets the length (2..60 s), kept for
    /// later captures; every call asks the next push to (re)start a capture.
    /// Answers true.
    juce::var request (const juce::var& argument);

    /// One spectrum push: starts a requested capture, adds the push's chroma,
    /// and finishes once the length has passed on the millisecond counter.
    void tick (const Chroma& liveChroma);

    /// {"capturing", "progress", "valid", "index", "runnerUp", "correlation",
    /// "margin", "chroma"}: the running capture and the last finished result.
    juce::var state() const;

    int lengthMs() const noexcept { return captureMs; }

private:
    EditorClock& clock;
    std::atomic<bool> startRequested { false };
    int captureMs = 10000;
    bool capturing = false;
    juce::uint32 startMs = 0;
    Chroma sum {};

    // The last finished capture.
    bool valid = false;
    int index = 0, runnerUp = 0;
    float correlation = 0, margin = 0;
    Chroma chroma {};

    JUCE_DECLARE_NON_COPYABLE (KeyCapture)
};

/// The 12 values as a list of numbers.
juce::var chromaToVar (const KeyCapture::Chroma&);
