/*
 * Applies a "velorinSetAnalyser" argument to the shared settings and answers with their current
 * scalar values. set reads each key on its own, so an argument may change any subset of settings.
 * reply reads the atomics after every write of the call, so its answer already holds this call's
 * changes.
 */
#include "AnalyserSettings.h"

#include "NativeCall.h"

namespace
{
// Anything that is not an array gives an empty list, so a present key with a non-list value clears
// the list it is assigned to.
juce::StringArray textsOf (const juce::var& list)
{
    juce::StringArray texts;
    if (const auto* items = list.getArray())
        for (const auto& item : *items)
            texts.add (item.toString());
    return texts;
}
} // namespace

juce::var AnalyserSettings::set (const juce::var& a)
{
    // An argument that is not an object changes nothing, not even snapshotTracesDue, and only
    // reports the settings.
    if (a.getDynamicObject() == nullptr)
        return reply();

    // Booleans and lists change only when their key is present, so an argument that names one
    // setting leaves all the others as they were.
    auto present = [&a] (const char* key) { return NativeCall::isPresent (a, key); };
    // A number that is not finite leaves its setting as it was.
    if (const auto v = NativeCall::integerAt (a, "block", 256, 65536)) block = *v;
    if (const auto v = NativeCall::integerAt (a, "channel", 0, 3)) channel = *v;
    if (const auto v = NativeCall::integerAt (a, "refreshMs", 16, 1000)) refreshMs = *v;
    if (const auto v = NativeCall::integerAt (a, "avg", 1, 64)) avg = *v;
    if (const auto v = NativeCall::integerAt (a, "maxMode", 0, 2)) maxMode = *v;
    if (const auto v = NativeCall::numberAt (a, "slope")) slope = (float) juce::jlimit (-12.0, 12.0, *v);
    if (const auto v = NativeCall::numberAt (a, "smoothing")) smoothing = (float) juce::jlimit (0.0, 1.0, *v);
    if (present ("showRef")) showRef = (bool) a["showRef"];
    if (present ("showPeers")) showPeers = (bool) a["showPeers"];
    if (present ("crowd")) crowd = (bool) a["crowd"];
    // This flag is set for any object, even one that changes nothing, so every such call makes the
    // next push resend the snapshot traces.
    snapshotTracesDue = true;
    if (present ("overlaySnapshots"))
        overlaySnapshots = textsOf (a["overlaySnapshots"]);
    if (present ("peerFilter"))
    {
        // A peerFilter that is not an array, such as null, selects every peer. Any array selects
        // only the names it lists, so an empty array traces no peer at all.
        peerFilterAll = ! a["peerFilter"].isArray();
        peerFilter = textsOf (a["peerFilter"]);
    }
    if (present ("space")) space = (bool) a["space"];
    // These lines only raise a request. A false value does not withdraw one that is pending; the
    // next push takes it with exchange.
    if (present ("reset") && (bool) a["reset"]) resetRequested = true;
    if (present ("resetPeak") && (bool) a["resetPeak"]) resetPeakRequested = true;
    return reply();
}

// The answer holds the numeric settings and showRef only; the other flags and the name lists are
// not echoed back.
juce::var AnalyserSettings::reply() const
{
    auto o = std::make_unique<juce::DynamicObject>();
    o->setProperty ("block", block.load());
    o->setProperty ("channel", channel.load());
    o->setProperty ("refreshMs", refreshMs.load());
    o->setProperty ("avg", avg.load());
    o->setProperty ("maxMode", maxMode.load());
    o->setProperty ("slope", (double) slope.load());
    o->setProperty ("smoothing", (double) smoothing.load());
    o->setProperty ("showRef", showRef.load());
    return juce::var (o.release());
}
