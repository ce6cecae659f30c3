/*
 * Builds the table of named native functions the page can call, each bound by reference to one
 * feature of the editor. Most entries go through answeredAtOnce, which turns the argument list
 * into one object and completes with the body's return value before returning. velorinSetAnalyser
 * is given the raw first argument instead. The snapshot-capture and live entries hand the
 * completion on to their feature, which answers later. Since every lambda captures by reference,
 * the identity and features must outlive any call the page makes.
 */
#include "NativeFunctions.h"

#include "NativeCall.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
using Completion = juce::WebBrowserComponent::NativeFunctionCompletion;
using Function = juce::WebBrowserComponent::NativeFunction;

/// A function that answers before it returns.
template <typename Body>
Function answeredAtOnce (Body body)
{
    // The body is copied into the returned function, so the lambda passed in may be a temporary;
    // the completion is called once, with whatever the body returns.
    return [body] (const juce::Array<juce::var>& arguments, Completion completion)
    {
        completion (body (NativeCall::argumentObject (arguments)));
    };
}

/// A function that reads the page's first argument as it came: "velorinSetAnalyser"
/// tells a call without an object from one with an empty object.
template <typename Body>
Function answeredAtOnceWithFirstArgument (Body body)
{
    return [body] (const juce::Array<juce::var>& arguments, Completion completion)
    {
        // With no arguments the body gets a void var rather than an object without keys, so it can
        // tell "nothing sent" from "{}".
        completion (body (arguments.isEmpty() ? juce::var() : arguments.getReference (0)));
    };
}
} // namespace

// Pulling each feature out by name lets every lambda below capture only the features it uses.
NativeFunctions::NativeFunctions (InstanceIdentity& identity, Features f)
{
    auto& processor = f.processor;
    auto& scope = f.scope;
    auto& spectrum = f.spectrum;
    auto& live = f.live;
    auto& settings = f.settings;
    auto& snapshots = f.snapshots;
    auto& debug = f.debug;

    // The order here is the order table() hands to the editor. velorinSetScope asks the processor
    // for its sample rate on each call, so the reply follows a rate change.
    entries = {
        { "velorinGetInfo", answeredAtOnce ([&identity] (const juce::var&) { return identity.getInfo(); }) },
        { "velorinSetScope", answeredAtOnce ([&scope, &processor] (const juce::var& a)
                                             { return scope.set (a, processor.getSampleRate()); }) },
        { "velorinSetAnalyser", answeredAtOnceWithFirstArgument ([&spectrum] (const juce::var& a)
                                                                 { return spectrum.setAnalyser (a); }) },
        { "velorinGetPeers", answeredAtOnce ([&identity] (const juce::var& a) { return identity.getPeers (a); }) },
        { "velorinSetReference", answeredAtOnce ([&identity] (const juce::var& a) { return identity.setReference (a); }) },
        { "velorinSnapshots", answeredAtOnce ([&snapshots] (const juce::var&) { return snapshots.list(); }) },
        { "velorinSnapshotCapture", [&snapshots] (const juce::Array<juce::var>& arguments, Completion completion)
                                    { snapshots.capture (NativeCall::argumentObject (arguments), std::move (completion)); } },
        { "velorinSimSnapshots", answeredAtOnce ([&snapshots] (const juce::var&) { return snapshots.simulate(); }) },
        { "velorinSnapshotDelete", answeredAtOnce ([&snapshots] (const juce::var& a) { return snapshots.remove (a); }) },
        { "velorinSnapshotRename", answeredAtOnce ([&snapshots] (const juce::var& a) { return snapshots.rename (a); }) },
        { "velorinSetName", answeredAtOnce ([&identity] (const juce::var& a) { return identity.setName (a); }) },
        { "velorinSettings", answeredAtOnce ([&settings] (const juce::var& a) { return settings.call (a); }) },
        { "velorinDebug", answeredAtOnce ([&debug] (const juce::var& a) { return debug.call (a); }) },
        { "velorinLive", [&live] (const juce::Array<juce::var>& arguments, Completion completion)
                         { live.call (NativeCall::argumentObject (arguments), std::move (completion)); } },
        { "velorinResetStats", answeredAtOnce ([&spectrum] (const juce::var&) { return spectrum.resetStats(); }) },
        { "velorinKeyCapture", answeredAtOnce ([&spectrum] (const juce::var& a) { return spectrum.keyCapture (a); }) },
    };
}
