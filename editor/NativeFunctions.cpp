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
    return [body] (const juce::Array<juce::var>& arguments, Completion completion)
    {
        completion (body (NativeCall::argumentObject (arguments)));
    };
}

Function notAvailableYet()
{
    return answeredAtOnce ([] (const juce::var&) { return NativeCall::notAvailableYet(); });
}

/// A function that reads the page's first argument as it came: "velorinSetAnalyser"
/// tells a call without an object from one with an empty object.
template <typename Body>
Function answeredAtOnceWithFirstArgument (Body body)
{
    return [body] (const juce::Array<juce::var>& arguments, Completion completion)
    {
        completion (body (arguments.isEmpty() ? juce::var() : arguments.getReference (0)));
    };
}

/// The body when its collaborator is there, else notAvailableYet().
template <typename Collaborator, typename Body>
Function ifPresent (Collaborator* collaborator, Body body)
{
    return collaborator != nullptr ? answeredAtOnce (body) : notAvailableYet();
}
} // namespace

NativeFunctions::NativeFunctions (InstanceIdentity& identity, Features f)
{
    const auto sampleRate = [processor = f.processor] { return processor != nullptr ? processor->getSampleRate() : 0.0; };

    entries = {
        { "velorinGetInfo", answeredAtOnce ([&identity] (const juce::var&) { return identity.getInfo(); }) },
        { "velorinSetScope", ifPresent (f.scope, [scope = f.scope, sampleRate] (const juce::var& a)
                                        { return scope->set (a, sampleRate()); }) },
        { "velorinSetAnalyser", f.spectrum == nullptr ? notAvailableYet()
                                : answeredAtOnceWithFirstArgument ([spectrum = f.spectrum] (const juce::var& a)
                                                                   { return spectrum->setAnalyser (a); }) },
        { "velorinGetPeers", answeredAtOnce ([&identity] (const juce::var& a) { return identity.getPeers (a); }) },
        { "velorinSetReference", answeredAtOnce ([&identity] (const juce::var& a) { return identity.setReference (a); }) },
        { "velorinSnapshots", ifPresent (f.snapshots, [snapshots = f.snapshots] (const juce::var&)
                                         { return snapshots->list(); }) },
        { "velorinSnapshotCapture", f.snapshots == nullptr ? notAvailableYet()
                                    : [snapshots = f.snapshots] (const juce::Array<juce::var>& arguments, Completion completion)
                                      { snapshots->capture (NativeCall::argumentObject (arguments), std::move (completion)); } },
        { "velorinSimSnapshots", ifPresent (f.snapshots, [snapshots = f.snapshots] (const juce::var&)
                                            { return snapshots->simulate(); }) },
        { "velorinSnapshotDelete", ifPresent (f.snapshots, [snapshots = f.snapshots] (const juce::var& a)
                                              { return snapshots->remove (a); }) },
        { "velorinSnapshotRename", ifPresent (f.snapshots, [snapshots = f.snapshots] (const juce::var& a)
                                              { return snapshots->rename (a); }) },
        { "velorinSetName", answeredAtOnce ([&identity] (const juce::var& a) { return identity.setName (a); }) },
        { "velorinSettings", ifPresent (f.settings, [settings = f.settings] (const juce::var& a)
                                        { return settings->call (a); }) },
        { "velorinDebug", ifPresent (f.debug, [debug = f.debug] (const juce::var& a) { return debug->call (a); }) },
        { "velorinLive", f.live == nullptr ? notAvailableYet()
                         : [live = f.live] (const juce::Array<juce::var>& arguments, Completion completion)
                           { live->call (NativeCall::argumentObject (arguments), std::move (completion)); } },
        { "velorinResetStats", ifPresent (f.spectrum, [spectrum = f.spectrum] (const juce::var&)
                                          { return spectrum->resetStats(); }) },
        { "velorinKeyCapture", ifPresent (f.spectrum, [spectrum = f.spectrum] (const juce::var& a)
                                          { return spectrum->keyCapture (a); }) },
    };
}
