// The polarity-or-cut experiment as the "velorinLive" function reaches it:
// its start, its resolve and its status. IdleExperiment stands in until the
// experiment itself is built: it never runs and always answers the idle status.
// Message thread only.
#pragma once

#include "LiveCalls.h"

class LiveExperiment
{
public:
    virtual ~LiveExperiment() = default;

    /// "experiment": answers the status at once while a run is under way or
    /// when it cannot start; else starts one and answers when it ends.
    virtual void start (const juce::String& kind, double hz, LiveCalls::Completion completion) = 0;

    /// "experimentResolve": ends the experiment, undoing its change unless
    /// `keep`; answers the status.
    virtual juce::var resolve (bool keep) = 0;

    /// "experimentStatus": {"phase", "ok", "kind", "hz", "before", "after",
    /// "delta", "beforeBands", "afterBands", "detail", "error"}.
    virtual juce::var status() const = 0;
};

class IdleExperiment final : public LiveExperiment
{
public:
    void start (const juce::String&, double, LiveCalls::Completion completion) override { completion (status()); }
    juce::var resolve (bool) override { return status(); }
    juce::var status() const override { return idleStatus(); }

    /// The status of an experiment that never ran.
    static juce::var idleStatus();
};
