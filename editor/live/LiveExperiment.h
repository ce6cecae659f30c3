// The polarity-or-cut experiment as the "velorinLive" function and the debug
// dump reach it: its start, its resolve and its status. Message thread only.
#pragma once

#include "LiveCalls.h"

#include <array>

/// The experiment's state and outcome as the page and the debug dump see them.
struct ExperimentStatus
{
    juce::String phase { "idle" }; ///< "idle", "baseline", "applying", "settling", "measuring" or "done"
    bool ok = false;
    juce::String kind;
    double hz = 0;
    double before = 0, after = 0;  ///< mean low-end summing (dB) before and after the change
    std::array<float, 3> beforeBands {}, afterBands {};
    juce::String detail, error;

    /// {"phase", "ok", "kind", "hz", "before", "after", "delta", "beforeBands",
    /// "afterBands", "detail", "error"}, "delta" being after minus before.
    juce::var toVar() const;
};

class LiveExperiment
{
public:
    virtual ~LiveExperiment() = default;

    /// "experiment": answers the status at once while a run is under way or
    /// when it cannot start; else starts one and answers when it ends.
    virtual void start (const juce::String& kind, double hz, LiveCalls::Completion completion) = 0;

    /// "experimentResolve": ends the experiment, undoing its change unless
    /// `keep`; answers the status once the undoing is confirmed or has failed.
    virtual void resolve (bool keep, LiveCalls::Completion completion) = 0;

    /// "experimentStatus": ExperimentStatus::toVar().
    virtual juce::var status() const = 0;
};
