#include "NativeFunctions.h"

#include "NativeCall.h"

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
} // namespace

NativeFunctions::NativeFunctions (InstanceIdentity& identity, LiveFunction& live)
{
    entries = {
        { "velorinGetInfo", answeredAtOnce ([&identity] (const juce::var&) { return identity.getInfo(); }) },
        { "velorinSetScope", notAvailableYet() },
        { "velorinSetAnalyser", notAvailableYet() },
        { "velorinGetPeers", answeredAtOnce ([&identity] (const juce::var& a) { return identity.getPeers (a); }) },
        { "velorinSetReference", answeredAtOnce ([&identity] (const juce::var& a) { return identity.setReference (a); }) },
        { "velorinSnapshots", notAvailableYet() },
        { "velorinSnapshotCapture", notAvailableYet() },
        { "velorinSimSnapshots", notAvailableYet() },
        { "velorinSnapshotDelete", notAvailableYet() },
        { "velorinSnapshotRename", notAvailableYet() },
        { "velorinSetName", answeredAtOnce ([&identity] (const juce::var& a) { return identity.setName (a); }) },
        { "velorinSettings", notAvailableYet() },
        { "velorinDebug", notAvailableYet() },
        { "velorinLive", [&live] (const juce::Array<juce::var>& arguments, Completion completion)
          { live.call (NativeCall::argumentObject (arguments), std::move (completion)); } },
        { "velorinResetStats", notAvailableYet() },
        { "velorinKeyCapture", notAvailableYet() },
    };
}
