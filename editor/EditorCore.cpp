/*
 * Wires the editor's members to one another: the constructor keeps the collaborators and takes its
 * share of the bridge, and the private helpers build the steps and collaborator sets that the
 * members declared in EditorCore.h are initialised with. The lambdas capture only `this` and reach
 * members such as identity, spectrum, snapshots or the bridge share when they are called, not when
 * they are built. The destructor closes the bridge share before any member is destroyed.
 */
#include "EditorCore.h"

#include "DebugState.h"

// `processor` is declared before `with`, so it is bound from c.processor before c is moved;
// liveBridge is declared after `with`, so with.bridge already holds the moved pointer.
EditorCore::EditorCore (Collaborators c)
    : processor (c.processor), with (std::move (c)), liveBridge (with.bridge)
{
    // All three must be set, captureWindow included, even where it can only return a null image.
    jassert (with.emit && with.isShowing && with.captureWindow);
}

EditorCore::~EditorCore()
{
    // Runs before any member is destroyed, so bridge results that arrive while the members are
    // destroyed are already dropped.
    close();
}

TarnMeters EditorCore::readMeters() const
{
    // Starts zeroed before the engine fills it.
    TarnMeters meters {};
    dsp_engine_get_meters (processor.getEngine(), &meters);
    return meters;
}

EditorTicker::Steps EditorCore::tickSteps()
{
    EditorTicker::Steps steps;
    steps.isShowing = with.isShowing;
    // The ticker is built before identity, experiment, spectrum and meterPush, so these steps must
    // not run until the constructor has finished.
    steps.refreshPeers = [this] { identity.refreshPeers(); };
    steps.trackMatchTick = [this] (const TarnMeters& meters) { trackMatch.tick (meters); };
    steps.experimentTick = [this] (const TarnMeters& meters) { experiment.tick (meters); };
    steps.pushMeters = [this] (const TarnMeters& meters, bool refActive) { meterPush.push (meters, refActive); };
    steps.pushSpectrum = [this] (const TarnMeters& meters, bool refActive) { spectrum.push (meters, refActive); };
    return steps;
}

Experiment::Collaborators EditorCore::experimentCollaborators()
{
    // The meters and the instance name are read each time the experiment asks for them, so a
    // rename is seen.
    return { liveBridge.requester(), liveBridge.aliveToken(), with.clock, [this] { return readMeters(); },
             processor, [this] { return processor.getInstanceName(); }, trace,
             [this] (PendingPutBacks::PutBack putBack, PendingPutBacks::Sender sender)
             { return PendingPutBacks::send (liveBridge.bridge(), std::move (putBack), std::move (sender)); },
             PendingPutBacks::waitingOn };
}

SnapshotFunctions::Collaborators EditorCore::snapshotCollaborators()
{
    return { { processor, store, with.clock, trace, liveBridge.requester(), liveBridge.requester (true),
               liveBridge.aliveToken(),
               [this] { return spectrum.analyserSampleRate(); },
               [this] { return spectrum.spaceCurvesForCapture(); },
               {} },
             reference };
}

DebugDump::Collaborators EditorCore::debugCollaborators()
{
    return { DebugDump::folderIn (with.productData), with.clock, trace,
             [this] { return registryNameOf (processor); },
             [this] (const juce::var& page)
             {
                 // The debug state is built when the dump is made, with meters read at that
                 // moment.
                 return makeDebugState ({ processor, identity, [this] { return snapshots.state(); }, liveBridge.bridge(),
                                          experiment, ticker, scope, spectrum.settings(), readMeters() },
                                        page);
             },
             [this] { return liveBridge.bridge().getLog(); },
             with.captureWindow };
}
