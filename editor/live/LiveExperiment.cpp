/*
 * Turns the experiment's state and outcome into the object that the page and the debug dump read.
 */
#include "LiveExperiment.h"

juce::var ExperimentStatus::toVar() const
{
    const auto list = [] (const std::array<float, 3>& bands)
    { return juce::Array<juce::var> { bands[0], bands[1], bands[2] }; };

    auto status = std::make_unique<juce::DynamicObject>();
    status->setProperty ("phase", phase);
    status->setProperty ("ok", ok);
    status->setProperty ("kind", kind);
    status->setProperty ("hz", hz);
    status->setProperty ("before", before);
    status->setProperty ("after", after);
    // Derived here rather than stored, so it always matches the two means: before -3 dB and after
    // 1 dB give a delta of 4.
    status->setProperty ("delta", after - before);
    status->setProperty ("beforeBands", list (beforeBands));
    status->setProperty ("afterBands", list (afterBands));
    status->setProperty ("detail", detail);
    status->setProperty ("error", error);
    return juce::var (status.release());
}
