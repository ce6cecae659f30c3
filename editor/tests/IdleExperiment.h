// An experiment that never runs and always answers the idle status, for tests
// of the "velorinLive" function and the debug dump without an experiment
// behind them.
#pragma once

#include "LiveExperiment.h"

class IdleExperiment final : public LiveExperiment
{
public:
    void start (const juce::String&, double, LiveCalls::Completion completion) override { completion (status()); }
    void resolve (bool, LiveCalls::Completion completion) override { completion (status()); }
    juce::var status() const override { return idleStatus(); }

    /// The status of an experiment that never ran.
    static juce::var idleStatus() { return ExperimentStatus {}.toVar(); }
};
