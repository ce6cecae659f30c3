// Everything an open editor runs, without its window: the instance's
// identity, the 33 ms ticker and its steps (meter and spectrum events, find my
// track, the experiment), the Live features, the snapshots and the active
// reference, the debug dump and the page's native functions. Its clock,
// folder, bridge and emitter come in, so the JUCE editor, the tests and the
// benchmarks build the same thing. Message thread only.
#pragma once

#include "ActiveReference.h"
#include "AssistantSettingsFile.h"
#include "BridgeShare.h"
#include "DebugDump.h"
#include "EditorTicker.h"
#include "EditorTrace.h"
#include "Experiment.h"
#include "InstanceIdentity.h"
#include "LiveFunction.h"
#include "MeterPush.h"
#include "NativeFunctions.h"
#include "ScopeSettings.h"
#include "SnapshotFunctions.h"
#include "SnapshotStore.h"
#include "SpectrumPush.h"
#include "TrackMatch.h"
#include "VelorinAudioProcessor.h"

#include <memory>

class EditorCore
{
public:
    struct Collaborators
    {
        VelorinAudioProcessor& processor;
        EditorClock& clock;
        juce::File productData;              ///< holds the snapshots, the debug dumps and the assistant's settings
        std::shared_ptr<LiveBridge> bridge;  ///< the process's bridge, shared with every editor
        EmitEvent emit;                      ///< sends the timer's events to the page
        std::function<bool()> isShowing;     ///< the ticker does nothing while the page does not show
        std::function<juce::Image()> captureWindow; ///< the dump's picture; a null image without a window
    };

    explicit EditorCore (Collaborators);

    /// Closes the bridge share first: results for this editor are dropped from then on.
    ~EditorCore();

    /// Bridge results for this editor are dropped from here on, including the
    /// failures the bridge delivers while it is destroyed with the last share.
    void close() noexcept { liveBridge.close(); }

    /// The engine's meter snapshot now, as a tick reads it.
    TarnMeters readMeters() const;

private:
    VelorinAudioProcessor& processor;
    Collaborators with;

    EditorTicker::Steps tickSteps();
    Experiment::Collaborators experimentCollaborators();
    SnapshotFunctions::Collaborators snapshotCollaborators();
    DebugDump::Collaborators debugCollaborators();

public:
    // Members are destroyed in reverse order, which the lifetimes rely on:
    // the bridge share goes last of all.
    BridgeShare liveBridge;
    TrackMatch trackMatch { liveBridge.requester(), with.clock, liveBridge.aliveToken() };
    ScopeSettings scope;
    EditorTicker ticker { with.clock, processor.getEngine(), tickSteps() };
    EditorTrace trace { with.clock };
    InstanceIdentity identity { processor, trace };
    Experiment experiment { experimentCollaborators() };
    LiveFunction live { liveBridge.bridge(), liveBridge.requester(), liveBridge.aliveToken(), trackMatch, experiment };
    SnapshotStore store { SnapshotStore::folderIn (with.productData), [this] (const juce::String& line) { trace.append (line); } };
    ActiveReference reference { processor, [this] (const juce::String& name, Snapshot& out) { return store.load (name, out); } };
    SnapshotFunctions snapshots { snapshotCollaborators() };
    SpectrumPush spectrum { processor, identity, reference, snapshots, ticker, with.clock, with.emit };
    MeterPush meterPush { processor, scope, reference, ticker, with.emit };
    AssistantSettingsFile assistantSettings { with.productData };
    DebugDump debugDump { debugCollaborators() };
    NativeFunctions functions { identity, { processor, scope, spectrum, live, assistantSettings, snapshots, debugDump } };

    JUCE_DECLARE_NON_COPYABLE (EditorCore)
};
