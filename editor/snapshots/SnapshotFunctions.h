// The editor's snapshot functions on top of the snapshot store: listing,
// the two built-in references, delete and rename (the instance's reference
// follows its snapshot), and the reference capture. Also the snapshot status
// that the spectrum event and the debug dump carry. The list is cached per
// editor: changes made elsewhere show after the next "velorinSnapshots" or
// this editor's own change. Message thread only.
#pragma once

#include "ActiveSnapshot.h"
#include "ReferenceCapture.h"

class SnapshotFunctions
{
public:
    struct Collaborators
    {
        ReferenceCapture::Collaborators capture;
        const ActiveSnapshot& active;
        /// After this editor saved, deleted or renamed a snapshot of this
        /// name, so that traces and the loaded reference are read again.
        std::function<void (const juce::String& name)> changed;
    };

    static constexpr const char* simulatedNames[] = { "Sim reference A", "Sim reference B" };

    explicit SnapshotFunctions (Collaborators);

    /// "velorinSnapshots": the status after reading the folder again.
    juce::var list();

    /// "velorinSnapshotCapture".
    void capture (const juce::var& argument, LiveCalls::Completion completion) { reference.request (argument, std::move (completion)); }

    /// "velorinSimSnapshots": saves the two built-in references; {"names", "snapshots"}.
    juce::var simulate();

    /// "velorinSnapshotDelete": {"name"}; answers the status.
    juce::var remove (const juce::var& argument);

    /// "velorinSnapshotRename": {"name", "newName"}; answers the status.
    juce::var rename (const juce::var& argument);

    /// {"list", "active", "wanted", "capturing", "name", "progress", "waiting", "source", "error"}
    juce::var state();

    /// The spectrum push's capture step.
    void captureTick (const TarnMeters& meters) { reference.tick (meters); }

private:
    void changedName (const juce::String& name);

    VelorinAudioProcessor& processor;
    const SnapshotStore& store;
    EditorClock& clock;
    std::function<double()> analyserRate;
    const ActiveSnapshot& active;
    std::function<void (const juce::String&)> changed;
    bool dirty = true;
    std::vector<Snapshot> summaries;
    ReferenceCapture reference;

    JUCE_DECLARE_NON_COPYABLE (SnapshotFunctions)
};
