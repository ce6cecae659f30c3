// The editor's snapshot functions on top of the snapshot store: listing,
// the two built-in references, delete and rename (the instance's reference
// follows its snapshot), and the reference capture. Also what the spectrum
// event carries of the snapshots (the status, which the debug dump carries
// too, the overlay traces, the capture's step). The list is cached per
// editor: changes made elsewhere show after the next "velorinSnapshots" or
// this editor's own change. Message thread only.
#pragma once

#include "ActiveReference.h"
#include "ReferenceCapture.h"
#include "SnapshotTraces.h"
#include "SpectrumSnapshots.h"

class SnapshotFunctions final : public SpectrumSnapshots
{
public:
    struct Collaborators
    {
        ReferenceCapture::Collaborators capture;
        ActiveReference& reference;
    };

    static constexpr const char* simulatedNames[] = { "Sim reference A", "Sim reference B" };

    explicit SnapshotFunctions (Collaborators);

    /// "velorinSnapshots": the status after reading the folder again.
    juce::var list();

    /// "velorinSnapshotCapture".
    void capture (const juce::var& argument, LiveCalls::Completion completion) { referenceCapture.request (argument, std::move (completion)); }

    /// "velorinSimSnapshots": saves the two built-in references; {"names", "snapshots"}.
    juce::var simulate();

    /// "velorinSnapshotDelete": {"name"}; answers the status.
    juce::var remove (const juce::var& argument);

    /// "velorinSnapshotRename": {"name", "newName"}; answers the status.
    juce::var rename (const juce::var& argument);

    /// {"list", "active", "wanted", "capturing", "name", "progress", "waiting", "source", "error"}
    juce::var state();

    /// After this editor saved, deleted or renamed the snapshot of this name:
    /// the list, its traces and, when it is the reference, the loaded copy
    /// are read again.
    void changed (const juce::String& name);

    void captureStep (const TarnMeters& meters) override { referenceCapture.tick (meters); }
    juce::var status() override { return state(); }
    juce::var traces (const juce::StringArray& names, size_t bins, double rate, int fftSize, float slope,
                      bool crowd) override
    {
        return overlays.trace (names, bins, rate, fftSize, slope, crowd);
    }

private:
    VelorinAudioProcessor& processor;
    const SnapshotStore& store;
    EditorClock& clock;
    std::function<double()> analyserRate;
    ActiveReference& reference;
    bool dirty = true;
    std::vector<Snapshot> summaries;
    SnapshotTraces overlays { store };
    ReferenceCapture referenceCapture;

    JUCE_DECLARE_NON_COPYABLE (SnapshotFunctions)
};
