/*
 * Builds the status of an experiment that never ran: phase "idle", ok false, every number zero,
 * both band lists three zeros, and kind, detail and error empty.
 */
#include "LiveExperiment.h"

juce::var IdleExperiment::idleStatus()
{
    // The same three zeros serve as both the before and the after bands.
    const juce::Array<juce::var> noBands { 0.0, 0.0, 0.0 };
    auto status = std::make_unique<juce::DynamicObject>();
    status->setProperty ("phase", "idle");
    status->setProperty ("ok", false);
    status->setProperty ("kind", juce::String());
    status->setProperty ("hz", 0.0);
    status->setProperty ("before", 0.0);
    status->setProperty ("after", 0.0);
    status->setProperty ("delta", 0.0);
    status->setProperty ("beforeBands", noBands);
    status->setProperty ("afterBands", noBands);
    status->setProperty ("detail", juce::String());
    status->setProperty ("error", juce::String());
    return juce::var (status.release());
}
