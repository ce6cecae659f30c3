// The stored snapshot this instance compares with, as it was last loaded. The
// editor owns one: the spectrum push refreshes it once per push and overlays
// its curves, the meter event reports its figures, the snapshot status names
// it, and the snapshot functions have it read again after changing its file.
// Message thread only.
#pragma once

#include "Snapshot.h"

#include <functional>

class VelorinAudioProcessor;

class ActiveReference
{
public:
    /// Reads the stored snapshot of this name; false when it does not load.
    using Load = std::function<bool (const juce::String& name, Snapshot& out)>;

    /// The processor names the snapshot it wants as its reference.
    ActiveReference (const VelorinAudioProcessor&, Load load);

    /// Loads the wanted snapshot when it is not the one last loaded for.
    void refresh();

    /// Drops what was loaded: read again at the next refresh, or not at all
    /// when it is no longer the reference.
    void forget();

    /// The last load succeeded.
    bool isLoaded() const noexcept { return loaded; }
    /// The name it was last loaded for, whether that load succeeded or not.
    const juce::String& name() const noexcept { return loadedFor; }
    /// The name while loaded, else "": what the events report.
    juce::String loadedName() const { return loaded ? loadedFor : juce::String(); }
    const Snapshot& snapshot() const noexcept { return content; }

private:
    const VelorinAudioProcessor& processor;
    Load load;
    Snapshot content;
    bool loaded = false;
    juce::String loadedFor;

    JUCE_DECLARE_NON_COPYABLE (ActiveReference)
};
